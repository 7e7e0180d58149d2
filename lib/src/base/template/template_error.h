// The error of the template engine: what failed (a syntax error, or the render of a named
// template), its cause, and the source line the cause was found on.
#pragma once

#include <string>
#include <utility>

namespace tarvelin::base::tmpl {

class TemplateError {
 public:
  TemplateError(std::string what, std::string cause, int line)
      : what_(std::move(what)), cause_(std::move(cause)), line_(line) {}

  // "syntax error", "could not render template page.html".
  const std::string& what() const noexcept { return what_; }
  // "unknown tag 'include'", "'title' is undefined".
  const std::string& cause() const noexcept { return cause_; }
  // From 1; 0 when no line applies (a limit of the whole template).
  int line() const noexcept { return line_; }

  // The error and its cause joined by ": ", then the line: "syntax error: unknown tag
  // 'include' (line 3)".
  std::string display() const {
    std::string text = what_ + ": " + cause_;
    if (line_ > 0) text += " (line " + std::to_string(line_) + ")";
    return text;
  }

 private:
  std::string what_;
  std::string cause_;
  int line_;
};

// What the engine's internals throw; the public entry points catch it and return a
// TemplateError, so no exception leaves the engine.
struct TemplateFailure {
  std::string cause;
  int line = 0;
};

}  // namespace tarvelin::base::tmpl
