// A strict pull reader over JSON text, the ground of the record readers, and the reading of a
// whole text into a generic value.
//
// Arrays and objects may nest at most 127 levels: the 128th level fails, so a hostile text can
// neither exhaust the stack nor yield a value that later writers cannot handle.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "base/json/json_read_error.h"

namespace tarvelin {

// Every reading method throws JsonReadError at the first problem; the public record readers
// catch it and return it as a value. Errors carry the line and column of the reader.
class JsonTextReader {
 public:
  explicit JsonTextReader(std::string_view text) noexcept : text_(text) {}

  // The next byte after blanks, tabs, line feeds and carriage returns, not consumed; none at
  // the end of the text.
  std::optional<char> peek() noexcept;
  // As peek, but the end of the text fails ("EOF while parsing a value").
  char peek_value();

  // At '{': consumes it. Then next_member(true), member_name(), the value, next_member(false),
  // ... until next_member returns false, having consumed the closing brace.
  void begin_object();
  bool next_member(bool first);
  std::string member_name();
  // Consumes the closing brace; anything else fails ("expected `}`").
  void end_object();

  // At '[': consumes it. Then next_element(true), the value, next_element(false), ... until
  // next_element returns false, having consumed the closing bracket.
  void begin_array();
  bool next_element(bool first);

  // Typed values; another type fails as an invalid type that names what was expected.
  std::string read_string();
  std::optional<std::string> read_optional_string();  // null is none
  bool read_bool();
  void read_null(std::string_view expected);
  void skip_value();
  nlohmann::json read_value();

  // Reads the value at hand and fails: "invalid type: integer `5`, expected {expected}".
  [[noreturn]] void fail_invalid_type(std::string_view expected);
  // Fails unless only whitespace is left ("trailing characters").
  void finish();

  [[noreturn]] void fail(JsonReadError::Kind kind, std::string message) const;
  [[noreturn]] void fail_at_next(JsonReadError::Kind kind, std::string message) const;

 private:
  std::string describe_next_value();
  void enter();
  void leave() noexcept { ++remaining_depth_; }
  void expect_literal(std::string_view literal);
  std::string_view scan_number();
  nlohmann::json number_value(std::string_view token) const;
  void append_escape(std::string& out);
  unsigned read_hex4();
  JsonReadError error_at(JsonReadError::Kind kind, std::string message, std::size_t offset) const;

  std::string_view text_;
  std::size_t pos_ = 0;
  int remaining_depth_ = 128;
};

// A whole JSON text read with `read` (a function of the reader that gives a T), whitespace
// around the value allowed; the first error is returned instead of the value.
template <typename T, typename Read>
JsonReadResult<T> read_json_text(std::string_view text, Read read) {
  try {
    JsonTextReader reader(text);
    T value = read(reader);
    reader.finish();
    return value;
  } catch (const JsonReadError& error) {
    return error;
  }
}

// A whole JSON text (whitespace around the value allowed) as a generic value. A member name
// met twice keeps its last value.
JsonReadResult<nlohmann::json> parse_json_value(std::string_view text);

// "integer `5`", "string \"x\"", "sequence", ...: how an invalid-type error names the value
// that was found, for readers of generic values.
std::string describe_json_value(const nlohmann::json& value);

}  // namespace tarvelin
