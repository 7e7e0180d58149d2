// The result of an output run: success, or one error with a displayable message.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace tarvelin::output {

class [[nodiscard]] OutputStatus {
 public:
  static OutputStatus success() { return OutputStatus(std::nullopt); }
  static OutputStatus failure(std::string message) { return OutputStatus(std::move(message)); }

  bool ok() const noexcept { return !error_.has_value(); }
  explicit operator bool() const noexcept { return ok(); }
  // The error text; empty on success.
  const std::string& message() const noexcept {
    static const std::string kNone;
    return error_ ? *error_ : kNone;
  }

 private:
  explicit OutputStatus(std::optional<std::string> error) : error_(std::move(error)) {}
  std::optional<std::string> error_;
};

}  // namespace tarvelin::output
