/*
 * Decodes UTF-8 text one character at a time and classifies it as a space, a word character or a
 * caseless letter. The word tests build on char_at and previous_char_start, which read without a
 * bounds check, so they test the offset first. RegexSpaceRuns puts a one-run memory in front of
 * regex_space_end.
 */
#include "base/regex_classes.h"

#include "base/unicode.h"
#include "base/utf8.h"

namespace tarvelin::base {
namespace {

constexpr char32_t kLongS = 0x017F;
constexpr char32_t kKelvinSign = 0x212A;
constexpr char32_t kMongolianVowelSeparator = 0x180E;

bool is_continuation(char byte) noexcept {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}  // namespace

bool is_regex_space(char32_t c) noexcept {
  return is_white_space(c) || c == kMongolianVowelSeparator;
}

// Setting bit 0x20 folds ASCII capitals: 'K' is 0x4B and becomes 0x6B, 'k'. `letter` must
// therefore be lower case.
bool caseless_letter_equals(char32_t c, char letter) noexcept {
  if (c < 0x80) return (c | 0x20) == static_cast<char32_t>(letter);
  return (letter == 's' && c == kLongS) || (letter == 'k' && c == kKelvinSign);
}

bool is_caseless_ascii_letter(char32_t c) noexcept {
  if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
  return c == kLongS || c == kKelvinSign;
}

char32_t char_at(std::string_view text, std::size_t at, std::size_t& next) noexcept {
  next = at;
  const auto byte = static_cast<unsigned char>(text[at]);
  if (byte < 0x80) {
    ++next;
    return byte;
  }
  return next_code_point(text, next);
}

std::size_t previous_char_start(std::string_view text, std::size_t at) noexcept {
  // Needs `at` above 0, since at - 1 would wrap round.
  std::size_t start = at - 1;
  while (start > 0 && is_continuation(text[start])) --start;
  return start;
}

bool word_at(std::string_view text, std::size_t at) noexcept {
  if (at >= text.size()) return false;
  std::size_t next;
  return is_word_character(char_at(text, at, next));
}

bool word_before(std::string_view text, std::size_t at) noexcept {
  if (at == 0) return false;
  return word_at(text, previous_char_start(text, at));
}

bool word_boundary(std::string_view text, std::size_t at) noexcept {
  return word_before(text, at) != word_at(text, at);
}

std::size_t regex_space_end(std::string_view text, std::size_t at) noexcept {
  while (at < text.size()) {
    std::size_t next;
    if (!is_regex_space(char_at(text, at, next))) break;
    at = next;
  }
  return at;
}

std::size_t RegexSpaceRuns::end(std::size_t at) noexcept {
  // With a run over [3, 10), end(3) reads it and end(4) to end(9) return 10 from memory; an empty
  // run leaves the memory as it was.
  if (at >= from_ && at < end_) return end_;
  const std::size_t run_end = regex_space_end(text_, at);
  if (run_end > at) {
    from_ = at;
    end_ = run_end;
  }
  return run_end;
}

}  // namespace tarvelin::base
