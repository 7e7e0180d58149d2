/*
 * Works on bytes without any locale, so UTF-8 text passes through the case and trimming helpers
 * intact. Only NextCodePoint decodes, one sequence per call.
 */
#include "core/text_helpers.h"

namespace tarvelin::gui {

namespace {

bool IsTrimmed(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::string ToLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::string Trim(std::string_view text) {
  size_t begin = 0;
  // The second loop stops at begin, so text of nothing but blanks gives an empty string.
  size_t end = text.size();
  while (begin < end && IsTrimmed(text[begin])) ++begin;
  while (end > begin && IsTrimmed(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

char32_t NextCodePoint(std::string_view text, size_t& at) {
  constexpr char32_t kReplacement = 0xFFFD;
  const auto byte = [&text](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at++);
  if (lead < 0x80) return lead;
  size_t length = 0;
  char32_t c = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 1, c = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 2, c = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 3, c = lead & 0x07, minimum = 0x10000;
  } else {
    return kReplacement;
  }
  // at is already past the lead byte and moves on only after success. A cut-off E2 82 thus gives
  // U+FFFD twice, once for each byte.
  const size_t start = at;
  for (size_t k = 0; k < length; ++k) {
    if (start + k >= text.size() || (byte(start + k) & 0xC0) != 0x80) return kReplacement;
    // Each following byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    c = c << 6 | (byte(start + k) & 0x3F);
  }
  // The minimum rejects overlong forms, such as C0 80 for zero; surrogates and values above
  // 0x10FFFF are refused too.
  if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return kReplacement;
  at = start + length;
  return c;
}

bool IsHttpUrl(std::string_view text) {
  const std::string lower = ToLower(text);
  return std::string_view(lower).starts_with("http://") ||
         std::string_view(lower).starts_with("https://");
}

}  // namespace tarvelin::gui
