// The character classes and assertions of the regular expressions (Unicode \s, \w and \b, and
// the letters [a-z] under (?i)), for scans written to give exactly what a pattern gives but in
// time linear in the text: a backtracking engine takes quadratic time on some patterns and
// inputs, and such scans replace those patterns where hostile text reaches them.
//
// Offsets are byte offsets into valid UTF-8 that fall on character boundaries; the start and
// the end of the text count as non-word characters, as they do for \b.
#pragma once

#include <cstddef>
#include <string_view>

namespace tarvelin::base {

// \s: Unicode's White_Space, and U+180E (MONGOLIAN VOWEL SEPARATOR), which the regex engine's
// tables still count as a space.
bool is_regex_space(char32_t c) noexcept;

// Whether `c` matches the lower-case ASCII letter `letter` under (?i): either case, and U+017F
// (LATIN SMALL LETTER LONG S) for "s" and U+212A (KELVIN SIGN) for "k", whose case folds are
// those letters.
bool caseless_letter_equals(char32_t c, char letter) noexcept;

// [a-z] under (?i): an ASCII letter of either case, U+017F or U+212A.
bool is_caseless_ascii_letter(char32_t c) noexcept;

// The character that starts at `at`, and the offset past it in `next`.
char32_t char_at(std::string_view text, std::size_t at, std::size_t& next) noexcept;

// The offset where the character that ends at `at` (> 0) starts.
std::size_t previous_char_start(std::string_view text, std::size_t at) noexcept;

// Whether the character that starts at `at` is a word character; none at the end.
bool word_at(std::string_view text, std::size_t at) noexcept;

// Whether the character that ends at `at` is a word character; none at the start.
bool word_before(std::string_view text, std::size_t at) noexcept;

// \b at `at`.
bool word_boundary(std::string_view text, std::size_t at) noexcept;

// The end of the run of \s characters that starts at `at` (`at` itself when there is none).
std::size_t regex_space_end(std::string_view text, std::size_t at) noexcept;

// regex_space_end over one text, remembering the last run it measured: a scan that asks at
// every offset of a long run of blanks, from its first one on, reads the run once.
class RegexSpaceRuns {
 public:
  explicit RegexSpaceRuns(std::string_view text) noexcept : text_(text) {}

  std::size_t end(std::size_t at) noexcept;

 private:
  std::string_view text_;
  std::size_t from_ = 0;  // [from_, end_) is a known part of a run that ends at end_
  std::size_t end_ = 0;
};

}  // namespace tarvelin::base
