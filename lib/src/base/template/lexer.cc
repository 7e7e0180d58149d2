/*
 * Splits template source into tokens, one for each call of next(). In text mode it returns literal
 * text up to the next opening delimiter and skips comments; "{{" or "{%" switches the mode, and
 * from then on names, numbers, strings and operators are returned until the matching closing
 * delimiter switches back. The position moves through advance_to, which keeps the line number in
 * step for tokens and failures. The source may end in text mode, but inside a tag or comment that
 * is a failure.
 */
#include "base/template/lexer.h"

#include <array>

#include "base/template/template_error.h"
#include "base/utf8.h"

namespace tarvelin::base::tmpl {
namespace {

bool is_name_start(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }
bool is_name_char(char c) noexcept { return is_name_start(c) || is_digit(c); }
bool is_blank(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Longest first, so "==" is never read as "=" twice.
constexpr std::array<std::string_view, 5> kTwoCharOperators = {"==", "!=", ">=", "<=", "//"};
constexpr std::string_view kOneCharOperators = "+-*/~.|,:()[]{}<>=%";

}  // namespace

void Lexer::fail(std::string cause) const { throw TemplateFailure{std::move(cause), line_}; }

void Lexer::advance_to(std::size_t end) {
  // Line breaks are counted as they are passed, so moving pos_ in any other way would leave line_
  // behind.
  for (; pos_ < end; ++pos_) {
    if (source_[pos_] == '\n') ++line_;
  }
}

// The next opening delimiter at or after `from`, or npos.
std::size_t Lexer::find_opening(std::size_t from) const {
  for (std::size_t at = source_.find('{', from); at != std::string_view::npos;
       at = source_.find('{', at + 1)) {
    // A "{" that is the last byte, or is followed by anything else, is ordinary text, and the
    // search goes on behind it.
    if (at + 1 < source_.size()) {
      const char next = source_[at + 1];
      if (next == '{' || next == '%' || next == '#') return at;
    }
  }
  return std::string_view::npos;
}

Token Lexer::next() {
  while (mode_ == Mode::kText) {
    if (pos_ >= source_.size()) return Token{TokenType::kEnd, {}, line_};
    const std::size_t opening = find_opening(pos_);
    const std::size_t text_end = opening == std::string_view::npos ? source_.size() : opening;
    // Text in front of a delimiter is returned first; the following call then finds the delimiter
    // right at pos_, which the cases below rely on.
    if (text_end > pos_) return take(TokenType::kText, text_end);
    switch (source_[opening + 1]) {
      case '#': {
        // The search starts behind "{#", so the "#" of "{#}" cannot serve as the closing one too.
        const std::size_t close = source_.find("#}", pos_ + 2);
        if (close == std::string_view::npos) fail("unterminated comment '{#'");
        advance_to(close + 2);
        continue;
      }
      case '{':
        return begin_tag(TokenType::kOutputBegin, "{{", Mode::kOutput);
      default:
        return begin_tag(TokenType::kBlockBegin, "{%", Mode::kBlock);
    }
  }
  const std::string_view open = mode_ == Mode::kOutput ? "{{" : "{%";
  const std::string_view close = mode_ == Mode::kOutput ? "}}" : "%}";
  while (pos_ < source_.size() && is_blank(source_[pos_])) advance_to(pos_ + 1);
  // Blanks have been skipped by now, so a tag followed only by blanks is reported as unterminated
  // too.
  if (pos_ >= source_.size()) fail("unterminated tag '" + std::string(open) + "'");
  const std::string_view rest = source_.substr(pos_);
  // Must come before lex_token, which would read "}}" as two "}" operators. Only the delimiter of
  // the current mode closes the tag: inside "{%", a "}}" is still two operators.
  if (rest.starts_with(close)) {
    const TokenType type = mode_ == Mode::kOutput ? TokenType::kOutputEnd : TokenType::kBlockEnd;
    mode_ = Mode::kText;
    return take(type, pos_ + 2);
  }
  // Without this test the sign in "-}}" would be returned as an arithmetic operator.
  if ((rest[0] == '-' || rest[0] == '+') && rest.substr(1).starts_with(close)) {
    reject_whitespace_control(std::string(1, rest[0]) + std::string(close));
  }
  return lex_token();
}

Token Lexer::begin_tag(TokenType type, std::string_view open, Mode mode) {
  Token token = take(type, pos_ + 2);
  // The sign counts only directly behind the delimiter: "{{-1}}" is refused, while "{{ -1 }}" is a
  // negated number.
  if (pos_ < source_.size() && (source_[pos_] == '-' || source_[pos_] == '+')) {
    reject_whitespace_control(std::string(open) + source_[pos_]);
  }
  mode_ = mode;
  return token;
}

void Lexer::reject_whitespace_control(std::string_view delimiter) const {
  fail("whitespace control ('" + std::string(delimiter) + "') is not supported");
}

Token Lexer::lex_token() {
  const char c = source_[pos_];
  // Words of the language such as "if" and "and" are plain name tokens here as well.
  if (is_name_start(c)) {
    std::size_t end = pos_ + 1;
    while (end < source_.size() && is_name_char(source_[end])) ++end;
    return take(TokenType::kName, end);
  }
  if (is_digit(c)) return lex_number();
  if (c == '\'' || c == '"') return lex_string(c);
  const std::string_view rest = source_.substr(pos_);
  // Taken as one token, so that "**" does not reach the parser as two multiplications.
  if (rest.starts_with("**")) return take(TokenType::kOperator, pos_ + 2);
  for (std::string_view op : kTwoCharOperators) {
    if (rest.starts_with(op)) return take(TokenType::kOperator, pos_ + 2);
  }
  if (kOneCharOperators.find(c) != std::string_view::npos) {
    return take(TokenType::kOperator, pos_ + 1);
  }
  // Decodes the whole character, so that the message does not show just the first byte of a longer
  // sequence.
  std::size_t next = pos_;
  const char32_t code_point = next_code_point(source_, next);
  std::string shown;
  append_utf8(shown, code_point);
  fail("unexpected character '" + shown + "'");
}

Token Lexer::take(TokenType type, std::size_t end) {
  // The token is built before the position moves, so it carries the line on which it starts, even
  // when its text spans several.
  Token token{type, std::string(source_.substr(pos_, end - pos_)), line_};
  advance_to(end);
  return token;
}

std::size_t Lexer::digits_end(std::size_t from) const {
  while (from < source_.size() && is_digit(source_[from])) ++from;
  return from;
}

// Digits right after a '.' are an item index (items.0.name), never a fraction.
Token Lexer::lex_number() {
  std::size_t end = digits_end(pos_);
  const bool after_dot = pos_ > 0 && source_[pos_ - 1] == '.';
  bool is_float = false;
  if (!after_dot) {
    // The point belongs to the number only when a digit follows: "1.5" is one float, but "1.x"
    // gives the integer 1, then "." and "x".
    if (end + 1 < source_.size() && source_[end] == '.' && is_digit(source_[end + 1])) {
      end = digits_end(end + 1);
      is_float = true;
    }
    if (end < source_.size() && (source_[end] == 'e' || source_[end] == 'E')) {
      std::size_t exponent = end + 1;
      if (exponent < source_.size() && (source_[exponent] == '+' || source_[exponent] == '-')) {
        ++exponent;
      }
      // An exponent needs at least one digit: "1e5" is a float, while "2em" gives the integer 2
      // and the name "em".
      if (exponent < source_.size() && is_digit(source_[exponent])) {
        end = digits_end(exponent);
        is_float = true;
      }
    }
  }
  return take(is_float ? TokenType::kFloat : TokenType::kInteger, end);
}

// Python's escapes: \\ \' \" \n \t \r \a \b \f \v, octal, \xHH, \uHHHH, \UHHHHHHHH, and a
// backslash before a line break joins the lines. Any other backslash stays as written.
Token Lexer::lex_string(char quote) {
  // A string may run over several lines. line_ moves only after the closing quote is found, so
  // failures in here name the opening line too.
  const int start_line = line_;
  std::string value;
  std::size_t at = pos_ + 1;
  for (;;) {
    if (at >= source_.size()) fail("unterminated string");
    const char c = source_[at];
    if (c == quote) break;
    if (c != '\\') {
      value += c;
      ++at;
      continue;
    }
    // An escaped quote is consumed by read_escape and so never reaches the test that ends the
    // string.
    at = read_escape(at + 1, value);
  }
  advance_to(at + 1);
  return Token{TokenType::kString, std::move(value), start_line};
}

std::size_t Lexer::read_hex_escape(std::size_t at, int digits, std::string& value) const {
  char32_t code_point = 0;
  // Exactly `digits` digits are needed: "\x41" gives 4 * 16 + 1 = 65, "A", while "\x4" before the
  // closing quote fails. Eight digits just fit the 32 bits of code_point.
  for (int i = 0; i < digits; ++i) {
    const int digit = at + i < source_.size() ? hex_value(source_[at + i]) : -1;
    if (digit < 0) fail("truncated escape in string");
    code_point = code_point * 16 + static_cast<char32_t>(digit);
  }
  if (code_point > 0x10FFFF) fail("escape in string is beyond U+10FFFF");
  append_utf8(value, code_point);
  return at + static_cast<std::size_t>(digits);
}

std::size_t Lexer::read_escape(std::size_t at, std::string& value) const {
  if (at >= source_.size()) return at;  // the unterminated string is reported by the caller
  const char c = source_[at];
  switch (c) {
    case '\\':
    case '\'':
    case '"':
      value += c;
      return at + 1;
    case 'n':
      value += '\n';
      return at + 1;
    case 't':
      value += '\t';
      return at + 1;
    case 'r':
      value += '\r';
      return at + 1;
    case 'a':
      value += '\a';
      return at + 1;
    case 'b':
      value += '\b';
      return at + 1;
    case 'f':
      value += '\f';
      return at + 1;
    case 'v':
      value += '\v';
      return at + 1;
    // Nothing is added to the value, which is what joins the two lines.
    case '\n':
      return at + 1;
    case 'x':
      return read_hex_escape(at + 1, 2, value);
    case 'u':
      return read_hex_escape(at + 1, 4, value);
    case 'U':
      return read_hex_escape(at + 1, 8, value);
    default:
      break;
  }
  if (c >= '0' && c <= '7') {
    char32_t code_point = 0;
    std::size_t end = at;
    // Takes at most three digits: "\101" is 64 + 1 = 65, "A", and in "\1018" the "8" is left as
    // ordinary text.
    while (end < source_.size() && end < at + 3 && source_[end] >= '0' && source_[end] <= '7') {
      code_point = code_point * 8 + static_cast<char32_t>(source_[end] - '0');
      ++end;
    }
    append_utf8(value, code_point);
    return end;
  }
  // Only the backslash is added; the caller then reads the character itself as ordinary text, so
  // "\d" stays "\d". It cannot be a quote or a backslash, as both were handled above.
  value += '\\';
  return at;
}

}  // namespace tarvelin::base::tmpl
