// Splits template source into tokens: literal text between tags, the delimiters of output
// tags ({{ }}) and block tags ({% %}), and the names, literals and operators inside them.
// Comments ({# #}) produce no token.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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

// The tokens of `source`, ending with kEnd. Throws TemplateFailure for text the language
// cannot hold: an unterminated tag, comment or string, whitespace control ("{%-"), or a
// character that starts no token.
std::vector<Token> tokenize(std::string_view source);

}  // namespace tarvelin::base::tmpl
