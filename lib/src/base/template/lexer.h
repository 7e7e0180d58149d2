// Splits template source into tokens: literal text between tags, the delimiters of output
// tags ({{ }}) and block tags ({% %}), and the names, literals and operators inside them.
// Comments ({# #}) produce no token.
#pragma once

#include <string>
#include <string_view>

namespace tarvelin::base::tmpl {

enum class TokenType {
  kText,         // literal text between tags, as written
  kOutputBegin,  // {{
  kOutputEnd,    // }}
  kBlockBegin,   // {%
  kBlockEnd,     // %}
  kName,         // identifiers and keywords (and, or, not, is, if, for, true, ...)
  kString,       // a quoted literal; `text` holds its value with escapes resolved
  kInteger,      // decimal digits
  kFloat,        // digits with a fraction or an exponent
  kOperator,     // == != >= <= > < + - * / ~ . | , : ( ) [ ] and the rejected // % ** =
  kEnd,          // end of the source
};

struct Token {
  TokenType type;
  std::string text;
  int line;
};

// Hands out the tokens of a source one at a time, so that a parser that stops early (at an
// error or a limit) never reads the rest. `next` throws TemplateFailure for text the language
// cannot hold: an unterminated tag, comment or string, whitespace control ("{%-"), or a
// character that starts no token. After the last token it returns kEnd, again and again.
class Lexer {
 public:
  explicit Lexer(std::string_view source) : source_(source) {}

  Token next();

 private:
  enum class Mode { kText, kOutput, kBlock };

  [[noreturn]] void fail(std::string cause) const;
  void advance_to(std::size_t end);
  std::size_t find_opening(std::size_t from) const;
  Token begin_tag(TokenType type, std::string_view open, Mode mode);
  void reject_whitespace_control(std::string_view delimiter) const;
  Token lex_token();
  Token take(TokenType type, std::size_t end);
  std::size_t digits_end(std::size_t from) const;
  Token lex_number();
  Token lex_string(char quote);
  std::size_t read_hex_escape(std::size_t at, int digits, std::string& value) const;
  std::size_t read_escape(std::size_t at, std::string& value) const;

  std::string_view source_;
  std::size_t pos_ = 0;
  int line_ = 1;
  Mode mode_ = Mode::kText;
};

}  // namespace tarvelin::base::tmpl
