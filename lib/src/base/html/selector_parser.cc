/*
 * Turns selector text into the SelectorList that the matcher runs, by recursive descent in a
 * single pass. A list is split at commas into complex selectors, those at combinators into
 * compounds, and a compound into its type, id, class, attribute and negation parts, with ':not()'
 * calling back into the compound level. All levels share one byte position, and each hands it on
 * just past what it consumed. The first error throws out of every level at once, so a caller gets
 * a complete list or a reason, not a partial result. The subject index is built last, from the
 * finished alternatives.
 */
#include "base/html/selector_parser.h"

#include <cstddef>
#include <utility>

#include "base/html/ascii_case.h"
#include "base/html/case_insensitive_attributes.h"
#include "base/html/selector_tag.h"
#include "base/utf8.h"

namespace tarvelin::base::html::detail {
namespace {

bool is_whitespace(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}
bool is_newline(char c) noexcept { return c == '\n' || c == '\r' || c == '\f'; }
bool is_hex_digit(char c) noexcept {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Works on single bytes. Each byte of a multi-byte UTF-8 sequence is 0x80 or above, so non-ASCII
// characters count as name characters; the cast is needed because char may be signed.
bool is_name_start(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}
bool is_name_char(char c) noexcept {
  return is_name_start(c) || (c >= '0' && c <= '9') || c == '-';
}

// A thrown parse failure, caught at the top so the recursive-descent code stays linear.
struct Failure {
  std::string reason;
};

// peek() does no bounds check, so code here must rule out at_end() before calling it. The position
// moves back in just a few places, to make an error point at the start of a construct.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  SelectorList parse_list() {
    SelectorList list;
    skip_whitespace();
    if (at_end()) fail("the selector is empty");
    while (true) {
      list.alternatives.push_back(parse_complex());
      skip_whitespace();
      if (at_end()) {
        // The index refers to alternatives by their position in the list, so it can only be built
        // once the last one has been added.
        list.subjects = index_subjects(list);
        return list;
      }
      if (peek() != ',') fail_unexpected();
      ++pos_;
      skip_whitespace();
      if (at_end()) fail("expected a selector after ','");
    }
  }

 private:
  // Keeps one more compound than combinators: "a > b c" gives the compounds a, b, c and the
  // combinators child, descendant.
  ComplexSelector parse_complex() {
    ComplexSelector complex;
    complex.compounds.push_back(parse_compound(true));
    while (true) {
      const bool had_whitespace = skip_whitespace();
      // Whitespace counts as a descendant combinator only if another compound follows, so the
      // blank in "a , b" or at the end of the text is dropped.
      if (at_end() || peek() == ',') return complex;
      Combinator combinator = Combinator::descendant;
      if (peek() == '>') {
        ++pos_;
        skip_whitespace();
        combinator = Combinator::child;
      } else if (peek() == '+' || peek() == '~') {
        fail(std::string("the combinator '") + peek() + "' is not supported");
      } else if (!had_whitespace) {
        // The compound stopped at a character that cannot continue it, and nothing separates the
        // two, as at the second character of "a*".
        fail_unexpected();
      }
      if (at_end()) fail("expected a selector after a combinator");
      complex.combinators.push_back(combinator);
      complex.compounds.push_back(parse_compound(true));
    }
  }

  Compound parse_compound(bool allow_negation) {
    Compound compound;
    bool empty = true;
    if (!at_end() && peek() == '*') {
      ++pos_;
      empty = false;
    } else if (at_ident_start()) {
      compound.type_name = parse_ident();
      compound.type_lower = to_ascii_lower(compound.type_name);
      compound.type_id = builtin_tag_id(compound.type_name);
      // Two ids are kept because the matcher uses the lower-case name on HTML elements and the
      // name as written on others.
      compound.type_lower_id = builtin_tag_id(compound.type_lower);
      empty = false;
    }
    if (!at_end() && peek() == '|') fail("namespaces are not supported");
    while (!at_end()) {
      const char c = peek();
      if (c == '#') {
        ++pos_;
        if (!at_ident_start()) fail("expected an identifier after '#'");
        compound.ids.push_back(parse_ident());
      } else if (c == '.') {
        ++pos_;
        if (!at_ident_start()) fail("expected an identifier after '.'");
        compound.classes.push_back(parse_ident());
      } else if (c == '[') {
        ++pos_;
        compound.attributes.push_back(parse_attribute());
      } else if (c == ':') {
        parse_pseudo_class(compound, allow_negation);
      } else {
        break;
      }
      empty = false;
    }
    // "*" clears the flag yet leaves type_name empty, so the flag is what tells "*" from no
    // selector at all. The end of the text is met here after an opening ":not(".
    if (empty) {
      if (at_end()) fail("expected a selector");
      fail_unexpected();
    }
    return compound;
  }

  AttributeTest parse_attribute() {
    AttributeTest test;
    skip_whitespace();
    if (!at_end() && (peek() == '*' || peek() == '|')) fail("namespaces are not supported");
    if (!at_ident_start()) fail("expected an attribute name");
    test.name = parse_ident();
    test.lower_name = to_ascii_lower(test.name);
    test.value_case_insensitive = has_case_insensitive_value(test.lower_name);
    skip_whitespace();
    if (at_end()) fail("expected ']'");
    const char c = peek();
    if (c == ']') {
      ++pos_;
      return test;
    }
    // "[a|b" is a namespace prefix, while "[a|=" goes on to the branch for unsupported operators
    // and gets that message.
    if (c == '|' && !next_is('=')) fail("namespaces are not supported");
    if (c == '=') {
      test.op = AttributeOperator::equals;
      ++pos_;
    } else if ((c == '^' || c == '*') && next_is('=')) {
      test.op = c == '^' ? AttributeOperator::prefix : AttributeOperator::substring;
      pos_ += 2;
    } else if ((c == '$' || c == '~' || c == '|') && next_is('=')) {
      fail(std::string("the attribute operator '") + c + "=' is not supported");
    } else {
      fail_unexpected();
    }
    skip_whitespace();
    if (at_end()) fail("expected an attribute value");
    if (peek() == '"' || peek() == '\'') {
      test.value = parse_string();
    } else if (at_ident_start()) {
      test.value = parse_ident();
    } else {
      fail("expected an attribute value");
    }
    skip_whitespace();
    // Reads ahead for a flag as in "[a='b' i]", then steps back so that the offset in either error
    // is where the extra word begins.
    if (at_ident_start()) {
      const std::size_t flag_start = pos_;
      const std::string flag = to_ascii_lower(parse_ident());
      pos_ = flag_start;
      if (flag == "i" || flag == "s") fail("attribute case flags are not supported");
    }
    if (at_end() || peek() != ']') fail("expected ']'");
    ++pos_;
    return test;
  }

  void parse_pseudo_class(Compound& compound, bool allow_negation) {
    const std::size_t start = pos_;
    ++pos_;
    if (!at_end() && peek() == ':') fail("pseudo-elements are not supported");
    if (!at_ident_start()) fail("expected a pseudo-class name after ':'");
    const std::string name = parse_ident();
    if (to_ascii_lower(name) != "not" || at_end() || peek() != '(') {
      const bool functional = !at_end() && peek() == '(';
      // Moves back to the colon so that the reported offset covers the whole pseudo-class.
      pos_ = start;
      fail("the pseudo-class ':" + name + (functional ? "()" : "") + "' is not supported");
    }
    if (!allow_negation) fail("':not()' inside ':not()' is not supported");
    ++pos_;
    std::vector<Compound> alternatives;
    while (true) {
      skip_whitespace();
      // Passing false limits negation to one level, which also bounds the recursion. A combinator
      // inside the parentheses is refused below: in ":not(a b)" the "b" is neither ',' nor ')'.
      alternatives.push_back(parse_compound(false));
      skip_whitespace();
      if (at_end()) fail("expected ')'");
      if (peek() == ')') break;
      if (peek() != ',') fail_unexpected();
      ++pos_;
    }
    ++pos_;
    compound.negations.push_back(std::move(alternatives));
  }

  // CSS "would start an identifier" at the current position.
  bool at_ident_start() const noexcept {
    if (at_end()) return false;
    const char c = peek();
    if (is_name_start(c)) return true;
    if (c == '\\') return starts_escape(pos_);
    // A hyphen needs a name start, a second hyphen or an escape after it: "-a" and "--" begin an
    // identifier, "-1" does not.
    if (c == '-') {
      if (pos_ + 1 >= text_.size()) return false;
      const char d = text_[pos_ + 1];
      return is_name_start(d) || d == '-' || (d == '\\' && starts_escape(pos_ + 1));
    }
    return false;
  }

  // A backslash that ends the text or stands before a line break does not form an escape.
  bool starts_escape(std::size_t at) const noexcept {
    return at + 1 < text_.size() ? !is_newline(text_[at + 1]) : false;
  }

  // Does not check the first character, so callers test at_ident_start() first; without that, "1a"
  // would be accepted.
  std::string parse_ident() {
    std::string out;
    while (!at_end()) {
      const char c = peek();
      if (c == '\\' && starts_escape(pos_)) {
        ++pos_;
        parse_escape(out);
      } else if (is_name_char(c)) {
        append_code_point(out);
      } else {
        break;
      }
    }
    return out;
  }

  std::string parse_string() {
    const char quote = peek();
    const std::size_t start = pos_;
    ++pos_;
    std::string out;
    while (true) {
      if (at_end()) {
        // The reason then points at the opening quote instead of the end of the text.
        pos_ = start;
        fail("unterminated string");
      }
      const char c = peek();
      if (c == quote) {
        ++pos_;
        return out;
      }
      if (is_newline(c)) fail("line break inside a string");
      if (c != '\\') {
        append_code_point(out);
        continue;
      }
      ++pos_;
      if (at_end()) continue;  // reported as unterminated on the next round
      if (is_newline(peek())) {
        // An escaped line break continues the string; CR LF counts as one.
        const bool crlf = peek() == '\r' && next_is('\n');
        pos_ += crlf ? 2 : 1;
        continue;
      }
      parse_escape(out);
    }
  }

  // After a backslash: a hexadecimal code point (1 to 6 digits and one optional white space)
  // or the next character itself.
  void parse_escape(std::string& out) {
    // Needs a character at the position; both callers make sure of that.
    if (!is_hex_digit(peek())) {
      append_code_point(out);
      return;
    }
    char32_t value = 0;
    // Six digits give at most 0xFFFFFF, so the value cannot overflow.
    for (int digits = 0; digits < 6 && !at_end() && is_hex_digit(peek()); ++digits, ++pos_) {
      const char c = peek();
      const char32_t digit = c <= '9' ? c - '0' : ascii_lower(c) - 'a' + 10;
      value = value * 16 + digit;
    }
    // The white space ends the digits and is not part of the result: "\31 23" yields "123", where
    // "\3123" would be a single code point.
    if (!at_end() && is_whitespace(peek())) {
      const bool crlf = peek() == '\r' && next_is('\n');
      pos_ += crlf ? 2 : 1;
    }
    // Zero, surrogates and values past the Unicode range have no valid UTF-8 form to store, so
    // U+FFFD takes their place.
    if (value == 0 || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) value = 0xFFFD;
    append_utf8(out, value);
  }

  // Copies the code point at the position (a whole UTF-8 sequence) and moves past it.
  void append_code_point(std::string& out) {
    const std::size_t start = pos_;
    const char32_t code_point = next_code_point(text_, pos_);
    if (code_point == 0xFFFD) {
      append_utf8(out, code_point);
    } else {
      out.append(text_.substr(start, pos_ - start));
    }
  }

  // Reports whether it moved, which is how parse_complex tells "a b" from two parts that touch.
  bool skip_whitespace() noexcept {
    const std::size_t start = pos_;
    while (!at_end() && is_whitespace(peek())) ++pos_;
    return pos_ != start;
  }

  bool at_end() const noexcept { return pos_ >= text_.size(); }
  char peek() const noexcept { return text_[pos_]; }
  bool next_is(char c) const noexcept { return pos_ + 1 < text_.size() && text_[pos_ + 1] == c; }

  // Quotes a whole code point, not one byte, and advances a copy of the position so that the
  // offset stays at the offending character.
  [[noreturn]] void fail_unexpected() {
    const std::size_t start = pos_;
    std::size_t end = pos_;
    next_code_point(text_, end);
    fail("unexpected '" + std::string(text_.substr(start, end - start)) + "'");
  }

  // The offset counts bytes from 0 at the current position: "a," fails at offset 2.
  [[noreturn]] void fail(std::string what) {
    throw Failure{std::move(what) + " at offset " + std::to_string(pos_)};
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

// Only a Failure becomes nullopt; other exceptions, such as a failed allocation, pass through. On
// success `reason` is left untouched.
std::optional<SelectorList> parse_selector_list(std::string_view text, std::string& reason) {
  try {
    return Parser(text).parse_list();
  } catch (Failure& failure) {
    reason = std::move(failure.reason);
    return std::nullopt;
  }
}

}  // namespace tarvelin::base::html::detail
