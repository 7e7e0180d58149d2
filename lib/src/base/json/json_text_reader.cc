/*
 * Reads JSON text strictly, in one forward pass over text_ with pos_ as the shared cursor. A
 * caller either pulls values one at a time (begin_object, then next_member, member_name and one
 * value read per round, and the same for arrays without the names) or has read_value build a whole
 * nlohmann tree. Failures leave the reader as a thrown JsonReadError whose position comes from the
 * cursor, so where pos_ stands when a check fails is part of the result. parse_json_value turns
 * that exception into a JsonReadResult, while direct users of the reader must catch it themselves.
 */
#include "base/json/json_text_reader.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/json/json_text_writer.h"
#include "base/utf8.h"

namespace tarvelin {
namespace {

using Kind = JsonReadError::Kind;

bool is_whitespace(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// Gives -1 for a byte that is no hex digit, which read_hex4 tests for before it adds the digit.
int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string quoted_text(std::string_view text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

std::string describe_double(double value) {
  std::string out = "floating point `";
  append_json_double(out, value);
  return out + "`";
}

// Whether an out-of-range decimal token is too large (rather than too small) for a double:
// the decimal exponent of its first non-zero digit decides.
bool overflows(std::string_view token) {
  // The sign has no bearing on the magnitude, and the digit positions below count from the first
  // digit.
  if (token.front() == '-') token.remove_prefix(1);
  const std::size_t exponent_at = token.find_first_of("eE");
  const std::string_view mantissa = token.substr(0, exponent_at);
  // find gives npos, the largest size_t, when there is no point, so min then places the point
  // after the last digit.
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  long long leading = 0;
  bool found = false;
  for (std::size_t i = 0, digit = 0; i < mantissa.size(); ++i) {
    if (mantissa[i] == '.') continue;
    if (mantissa[i] != '0') {
      // The power of ten of the first non-zero digit: 0 for "1e400" (point 1, digit 0), and -3 for
      // "0.001" (point 1, digit 3).
      leading = static_cast<long long>(point) - static_cast<long long>(digit) - 1;
      found = true;
      break;
    }
    ++digit;
  }
  // A mantissa of zeros is zero whatever its exponent, so it never counts as too large.
  if (!found) return false;
  long long exponent = 0;
  if (exponent_at != std::string_view::npos) {
    std::string_view digits = token.substr(exponent_at + 1);
    const bool negative = digits.front() == '-';
    if (digits.front() == '-' || digits.front() == '+') digits.remove_prefix(1);
    // The cap keeps a very long exponent from overflowing the long long; it is applied after each
    // digit, so the product stays small.
    for (const char c : digits) exponent = std::min(exponent * 10 + (c - '0'), 1'000'000LL);
    if (negative) exponent = -exponent;
  }
  // For "1e400" this is 0 + 400, too large; for "1e-400" it is 0 - 400, too small. The caller has
  // already learnt that the token is out of range, so the sign is enough.
  return leading + exponent > 0;
}

}  // namespace

JsonReadError JsonTextReader::error_at(Kind kind, std::string message, std::size_t offset) const {
  const std::string_view before = text_.substr(0, offset);
  const std::size_t line =
      1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t last_newline = before.rfind('\n');
  const std::size_t column =
      last_newline == std::string_view::npos ? offset : offset - last_newline - 1;
  return JsonReadError(kind, std::move(message), line, column);
}

void JsonTextReader::fail(Kind kind, std::string message) const {
  throw error_at(kind, std::move(message), pos_);
}

// Reports the byte at pos_ as the culprit: one past it makes the column count that byte, so the
// first byte of a line is column 1. The min keeps the offset inside the text when pos_ is already
// at its end.
void JsonTextReader::fail_at_next(Kind kind, std::string message) const {
  throw error_at(kind, std::move(message), std::min(text_.size(), pos_ + 1));
}

// Moves pos_ past whitespace but not past the byte it returns, so calling it again gives the same
// answer.
std::optional<char> JsonTextReader::peek() noexcept {
  while (pos_ < text_.size() && is_whitespace(text_[pos_])) ++pos_;
  if (pos_ == text_.size()) return std::nullopt;
  return text_[pos_];
}

char JsonTextReader::peek_value() {
  const std::optional<char> c = peek();
  if (!c) fail(Kind::kEndOfInput, "EOF while parsing a value");
  return *c;
}

// Expects pos_ at the opening bracket, which is still unread when the depth check fails, so the
// error points at it. Each successful call is matched by a leave() when the closing bracket is
// consumed; this bound also limits the recursion of read_value and skip_value.
void JsonTextReader::enter() {
  if (--remaining_depth_ == 0) fail_at_next(Kind::kRecursionLimit, "recursion limit exceeded");
  ++pos_;
}

void JsonTextReader::begin_object() {
  if (peek_value() != '{') fail_invalid_type("a map");
  enter();
}

// True leaves pos_ at the opening quote of the name, ready for member_name. False means the
// closing brace has been consumed and the depth given back, so end_object must not follow. `first`
// must be true only for the first call on an object, since it decides whether a comma is required.
bool JsonTextReader::next_member(bool first) {
  std::optional<char> c = peek();
  if (!c) fail(Kind::kEndOfInput, "EOF while parsing an object");
  if (*c == '}') {
    ++pos_;
    leave();
    return false;
  }
  if (!first) {
    if (*c != ',') fail_at_next(Kind::kSyntax, "expected `,` or `}`");
    ++pos_;
    c = peek();
    if (!c) fail(Kind::kEndOfInput, "EOF while parsing a value");
    // Without this check a brace after the comma would be reported as a bad key.
    if (*c == '}') fail_at_next(Kind::kSyntax, "trailing comma");
  }
  if (*c != '"') fail_at_next(Kind::kSyntax, "key must be a string");
  return true;
}

std::string JsonTextReader::member_name() {
  std::string name = read_string();
  const std::optional<char> c = peek();
  if (!c) fail(Kind::kEndOfInput, "EOF while parsing an object");
  if (*c != ':') fail_at_next(Kind::kSyntax, "expected `:`");
  ++pos_;
  return name;
}

// Closes an object that the caller ends without asking next_member for another member; a further
// member is an error here.
void JsonTextReader::end_object() {
  const std::optional<char> c = peek();
  if (!c) fail(Kind::kEndOfInput, "EOF while parsing an object");
  if (*c != '}') fail_at_next(Kind::kSyntax, "expected `}`");
  ++pos_;
  leave();
}

void JsonTextReader::begin_array() {
  if (peek_value() != '[') fail_invalid_type("a sequence");
  enter();
}

// Works as next_member does for arrays: false has already consumed the bracket and left the level,
// true leaves pos_ at the element.
bool JsonTextReader::next_element(bool first) {
  std::optional<char> c = peek();
  if (!c) fail(Kind::kEndOfInput, "EOF while parsing a list");
  if (*c == ']') {
    ++pos_;
    leave();
    return false;
  }
  if (!first) {
    if (*c != ',') fail_at_next(Kind::kSyntax, "expected `,` or `]`");
    ++pos_;
    c = peek();
    if (!c) fail(Kind::kEndOfInput, "EOF while parsing a value");
    if (*c == ']') fail_at_next(Kind::kSyntax, "trailing comma");
  }
  return true;
}

unsigned JsonTextReader::read_hex4() {
  unsigned value = 0;
  for (int i = 0; i < 4; ++i) {
    if (pos_ == text_.size()) fail(Kind::kEndOfInput, "EOF while parsing a string");
    // The byte is consumed before it is checked, so fail() reports the column of the bad digit, as
    // fail_at_next would.
    const int digit = hex_value(text_[pos_++]);
    if (digit < 0) fail(Kind::kSyntax, "invalid escape");
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return value;
}

// At the byte after a reverse solidus.
void JsonTextReader::append_escape(std::string& out) {
  if (pos_ == text_.size()) fail(Kind::kEndOfInput, "EOF while parsing a string");
  switch (text_[pos_++]) {
    case '"':
      out += '"';
      return;
    case '\\':
      out += '\\';
      return;
    case '/':
      out += '/';
      return;
    case 'b':
      out += '\b';
      return;
    case 'f':
      out += '\f';
      return;
    case 'n':
      out += '\n';
      return;
    case 'r':
      out += '\r';
      return;
    case 't':
      out += '\t';
      return;
    case 'u':
      break;
    default:
      fail(Kind::kSyntax, "invalid escape");
  }
  unsigned code = read_hex4();
  // The second half of a surrogate pair cannot come first.
  if (code >= 0xDC00 && code <= 0xDFFF) fail(Kind::kSyntax, "lone leading surrogate in hex escape");
  if (code >= 0xD800 && code <= 0xDBFF) {
    // pos_ is at most the text's size, so substr cannot throw; near the end it returns fewer bytes
    // and the comparison fails.
    if (text_.substr(pos_, 2) != "\\u") fail(Kind::kSyntax, "unexpected end of hex escape");
    pos_ += 2;
    const unsigned low = read_hex4();
    if (low < 0xDC00 || low > 0xDFFF) fail(Kind::kSyntax, "lone leading surrogate in hex escape");
    // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
  }
  base::append_utf8(out, static_cast<char32_t>(code));
}

std::string JsonTextReader::read_string() {
  if (peek_value() != '"') fail_invalid_type("a string");
  ++pos_;
  std::string out;
  std::size_t run = pos_;  // start of the bytes copied as they stand
  // Copies the pending run after checking it as UTF-8. Runs end only at a quote or a reverse
  // solidus, ASCII bytes that never occur inside a multi-byte sequence, so a valid character is
  // not cut in two. An error is placed at the end of the run, not at the bad byte.
  const auto flush = [&] {
    const std::string_view bytes = text_.substr(run, pos_ - run);
    if (!base::is_valid_utf8(bytes)) fail(Kind::kSyntax, "invalid unicode code point");
    out += bytes;
  };
  while (true) {
    if (pos_ == text_.size()) fail(Kind::kEndOfInput, "EOF while parsing a string");
    const char c = text_[pos_];
    if (c == '"') {
      flush();
      ++pos_;
      return out;
    }
    if (c == '\\') {
      flush();
      ++pos_;
      append_escape(out);
      // The escape has been decoded into `out`, so the next run starts behind it.
      run = pos_;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      fail_at_next(Kind::kSyntax,
                   "control character (\\u0000-\\u001F) found while parsing a string");
    } else {
      ++pos_;
    }
  }
}

std::optional<std::string> JsonTextReader::read_optional_string() {
  // An initial n commits to null; any other value goes to read_string, whose type error then names
  // a string as expected.
  if (peek_value() == 'n') {
    expect_literal("null");
    return std::nullopt;
  }
  return read_string();
}

bool JsonTextReader::read_bool() {
  const char c = peek_value();
  if (c == 't') {
    expect_literal("true");
    return true;
  }
  if (c == 'f') {
    expect_literal("false");
    return false;
  }
  fail_invalid_type("a boolean");
}

void JsonTextReader::read_null(std::string_view expected) {
  if (peek_value() != 'n') fail_invalid_type(expected);
  expect_literal("null");
}

// Does not look at the byte after the literal: in "nullx" the x is left for whatever reads next,
// such as finish().
void JsonTextReader::expect_literal(std::string_view literal) {
  for (const char c : literal) {
    if (pos_ == text_.size()) fail(Kind::kEndOfInput, "EOF while parsing a value");
    if (text_[pos_] != c) fail_at_next(Kind::kSyntax, "expected ident");
    ++pos_;
  }
}

// At '-' or a digit: the number token, by JSON's grammar.
std::string_view JsonTextReader::scan_number() {
  const std::size_t start = pos_;
  const auto digits = [&] {
    if (pos_ == text_.size()) fail(Kind::kEndOfInput, "EOF while parsing a value");
    if (!is_digit(text_[pos_])) fail_at_next(Kind::kSyntax, "invalid number");
    while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
  };
  if (text_[pos_] == '-') ++pos_;
  // A leading zero ends the integer part, so "01" yields the token "0" and leaves the 1 to be
  // rejected by the next read.
  if (pos_ < text_.size() && text_[pos_] == '0') {
    ++pos_;
  } else {
    digits();
  }
  if (pos_ < text_.size() && text_[pos_] == '.') {
    ++pos_;
    digits();
  }
  if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    ++pos_;
    if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
    digits();
  }
  return text_.substr(start, pos_ - start);
}

// Integers that fit 64 bits stay integers; every other number becomes a double.
nlohmann::json JsonTextReader::number_value(std::string_view token) const {
  const char* first = token.data();
  const char* last = token.data() + token.size();
  // An integer too big for its type falls through to the double below: 18446744073709551615 stays
  // unsigned, one more becomes a double.
  if (token.find_first_of(".eE") == std::string_view::npos) {
    if (token.front() == '-') {
      std::int64_t value = 0;
      if (std::from_chars(first, last, value).ec == std::errc()) return value;
    } else {
      std::uint64_t value = 0;
      if (std::from_chars(first, last, value).ec == std::errc()) return value;
    }
  }
  double value = 0;
  // from_chars leaves `value` untouched when out of range and does not say in which direction, so
  // overflows() decides: too large is an error, too small becomes a zero with the token's sign.
  // The error position relies on scan_number having moved pos_ past the token.
  if (std::from_chars(first, last, value).ec == std::errc::result_out_of_range) {
    if (overflows(token)) fail(Kind::kSyntax, "number out of range");
    value = token.front() == '-' ? -0.0 : 0.0;
  }
  return value;
}

// Skipped values are held to the same grammar, UTF-8, depth and number range checks as read ones,
// so bad text fails even inside a member the caller ignores.
void JsonTextReader::skip_value() {
  const char c = peek_value();
  switch (c) {
    case '{':
      enter();
      for (bool first = true; next_member(first); first = false) {
        member_name();
        skip_value();
      }
      return;
    case '[':
      enter();
      for (bool first = true; next_element(first); first = false) skip_value();
      return;
    case '"':
      read_string();
      return;
    case 'n':
      expect_literal("null");
      return;
    case 't':
      expect_literal("true");
      return;
    case 'f':
      expect_literal("false");
      return;
    default:
      if (c == '-' || is_digit(c)) {
        number_value(scan_number());
        return;
      }
      fail_at_next(Kind::kSyntax, "expected value");
  }
}

nlohmann::json JsonTextReader::read_value() {
  const char c = peek_value();
  switch (c) {
    case '{': {
      enter();
      nlohmann::json object = nlohmann::json::object();
      for (bool first = true; next_member(first); first = false) {
        std::string name = member_name();
        // A repeated name overwrites the earlier value, so the last one wins.
        object[std::move(name)] = read_value();
      }
      return object;
    }
    case '[': {
      enter();
      nlohmann::json array = nlohmann::json::array();
      for (bool first = true; next_element(first); first = false) array.push_back(read_value());
      return array;
    }
    case '"':
      return read_string();
    case 'n':
      expect_literal("null");
      return nullptr;
    case 't':
      expect_literal("true");
      return true;
    case 'f':
      expect_literal("false");
      return false;
    default:
      if (c == '-' || is_digit(c)) return number_value(scan_number());
      fail_at_next(Kind::kSyntax, "expected value");
  }
}

// Consumes a scalar but leaves pos_ at the bracket of an array or object, a difference
// fail_invalid_type relies on. A malformed scalar throws its own syntax error instead.
std::string JsonTextReader::describe_next_value() {
  const char c = peek_value();
  switch (c) {
    case '{':
      return "map";
    case '[':
      return "sequence";
    case '"':
      return "string " + quoted_text(read_string());
    case 'n':
      expect_literal("null");
      return "null";
    case 't':
      expect_literal("true");
      return "boolean `true`";
    case 'f':
      expect_literal("false");
      return "boolean `false`";
    default:
      if (c == '-' || is_digit(c)) return describe_json_value(number_value(scan_number()));
      fail_at_next(Kind::kSyntax, "expected value");
  }
}

void JsonTextReader::fail_invalid_type(std::string_view expected) {
  // Skips whitespace first, so that `start` is the value's own first byte and an unmoved pos_
  // really means an array or object.
  peek_value();
  const std::size_t start = pos_;
  std::string message =
      "invalid type: " + describe_next_value() + ", expected " + std::string(expected);
  // A scalar was read whole and the error follows it; arrays and objects are not read, so
  // the error points at their opening bracket.
  if (pos_ == start) fail_at_next(Kind::kInvalidType, std::move(message));
  fail(Kind::kInvalidType, std::move(message));
}

void JsonTextReader::finish() {
  if (peek()) fail_at_next(Kind::kTrailingCharacters, "trailing characters");
}

JsonReadResult<nlohmann::json> parse_json_value(std::string_view text) {
  try {
    JsonTextReader reader(text);
    nlohmann::json value = reader.read_value();
    reader.finish();
    return value;
  } catch (const JsonReadError& error) {
    return error;
  }
}

// Also words the numbers for describe_next_value, so type errors read the same for text and for
// generic values.
std::string describe_json_value(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::object:
      return "map";
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::string:
      return "string " + quoted_text(value.get_ref<const std::string&>());
    case nlohmann::json::value_t::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case nlohmann::json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case nlohmann::json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case nlohmann::json::value_t::number_float:
      return describe_double(value.get<double>());
    default:
      return "null";
  }
}

}  // namespace tarvelin
