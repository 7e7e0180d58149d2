// The error of the strict JSON readers, and the result type that carries a value or it.
#pragma once

#include <cassert>
#include <cstddef>
#include <string>
#include <utility>
#include <variant>

namespace tarvelin {

class JsonReadError {
 public:
  enum class Kind {
    kSyntax,              // malformed JSON text
    kEndOfInput,          // the text ended inside or before a value
    kTrailingCharacters,  // something other than whitespace after the value
    kRecursionLimit,      // arrays and objects nested 128 levels deep
    kInvalidType,         // a value of the wrong JSON type
    kInvalidValue,        // a value of the right type that the record does not accept
    kInvalidLength,       // an array form with too few or too many elements
    kMissingField,        // a required member is absent
    kDuplicateField,      // a known member occurs twice
    kUnknownVariant,      // a severity name outside the four words
  };

  // An error found in a generic value: no position.
  JsonReadError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
  // An error found in JSON text at a line (from 1) and column (bytes into the line).
  JsonReadError(Kind kind, std::string message, std::size_t line, std::size_t column)
      : kind_(kind), message_(std::move(message)), line_(line), column_(column) {}

  Kind kind() const noexcept { return kind_; }
  // What went wrong, without the position: "missing field `message`".
  const std::string& message() const noexcept { return message_; }
  bool has_position() const noexcept { return line_ != 0; }
  std::size_t line() const noexcept { return line_; }
  std::size_t column() const noexcept { return column_; }
  // The message, followed by " at line L column C" for errors in text.
  std::string display() const {
    if (!has_position()) return message_;
    return message_ + " at line " + std::to_string(line_) + " column " + std::to_string(column_);
  }

 private:
  Kind kind_;
  std::string message_;
  std::size_t line_ = 0;
  std::size_t column_ = 0;
};

// A value read from JSON, or the error that stopped the reading.
template <typename T>
class JsonReadResult {
 public:
  JsonReadResult(T value) : state_(std::move(value)) {}
  JsonReadResult(JsonReadError error) : state_(std::move(error)) {}

  bool ok() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }

  T& value() & {
    assert(ok());
    return std::get<0>(state_);
  }
  const T& value() const& {
    assert(ok());
    return std::get<0>(state_);
  }
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(state_));
  }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const JsonReadError& error() const& {
    assert(!ok());
    return std::get<1>(state_);
  }

 private:
  std::variant<T, JsonReadError> state_;
};

}  // namespace tarvelin
