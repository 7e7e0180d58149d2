// How commands print to the console: messages, and the one-piece and labelled lines ("Error: ",
// "Warning: ", ...) that most of them are.
#pragma once

#include <string_view>

#include "core/console_colors.h"
#include "core/console_message.h"
#include "core/output_sink.h"

namespace tarvelin::gui {

// Every call posts one message to the sink: the pieces of a labelled line, or of a message put
// together with ConsoleMessage, are shown together, whatever other threads print meanwhile.
class ConsolePrinter {
 public:
  explicit ConsolePrinter(OutputSink& out) : out_(out) {}

  OutputSink& sink() const { return out_; }

  void print(const ConsoleMessage& message) const;

  void plain(std::string_view text) const;
  void colored(std::string_view text, ColorRef color) const;
  // A command word or a command line to type, in the command colour.
  void command(std::string_view text) const;

  // The label in its colour, then the message plain (as ConsoleMessage puts them).
  void error(std::string_view message) const;
  void warning(std::string_view message) const;
  void success(std::string_view message) const;
  void info(std::string_view message) const;
  void note(std::string_view message) const;
  void headed(std::string_view label, std::string_view message) const;

 private:
  OutputSink& out_;
};

}  // namespace tarvelin::gui
