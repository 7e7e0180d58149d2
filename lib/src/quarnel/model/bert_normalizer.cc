/*
 * Rewrites text in up to three passes, each decoding the string code point by code point and
 * building a new one. Cleaning runs first, then accent stripping, then lower-casing, and each pass
 * reads what the one before produced. The options can switch off the last two passes and the
 * separate steps inside the first.
 */
#include "quarnel/model/bert_normalizer.h"

#include <cstddef>

#include "base/unicode.h"
#include "base/utf8.h"

namespace tarvelin::model {
namespace {

// Control, format, unassigned, private-use and surrogate code points; tab, line feed and
// carriage return count as whitespace instead.
bool is_control(char32_t c) noexcept {
  // All three have a control category, so without this line the cleaning pass would drop them and
  // "a<tab>b" would become "ab" instead of "a b".
  if (c == '\t' || c == '\n' || c == '\r') return false;
  return base::general_category(c).front() == 'C';
}

// The CJK Unified Ideographs blocks and their extensions and compatibility forms.
bool is_cjk_ideograph(char32_t c) noexcept {
  return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x20000 && c <= 0x2A6DF) || (c >= 0x2A700 && c <= 0x2B73F) ||
         (c >= 0x2B740 && c <= 0x2B81F) || (c >= 0x2B920 && c <= 0x2CEAF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x2F800 && c <= 0x2FA1F);
}

std::string clean(std::string_view text, const BertNormalizerOptions& options) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = base::next_code_point(text, pos);
    if (options.clean_text) {
      // Tested before white space, so U+0085, which is both a control and a White_Space character,
      // is removed without leaving a blank.
      if (c == 0 || c == 0xFFFD || is_control(c)) continue;
      if (base::is_white_space(c)) {
        out.push_back(' ');
        continue;
      }
    }
    if (options.handle_chinese_chars && is_cjk_ideograph(c)) {
      out.push_back(' ');
      base::append_utf8(out, c);
      out.push_back(' ');
      continue;
    }
    base::append_utf8(out, c);
  }
  return out;
}

std::string without_non_spacing_marks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = base::next_code_point(text, pos);
    if (base::general_category(c) != "Mn") base::append_utf8(out, c);
  }
  return out;
}

std::string lower_each(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    base::append_lower_scalar(out, base::next_code_point(text, pos));
  }
  return out;
}

}  // namespace

std::string bert_normalize(std::string_view text, const BertNormalizerOptions& options) {
  std::string out = clean(text, options);
  if (options.strip_accents.value_or(options.lowercase)) {
    // Decomposition has to come first: a precomposed É is one letter until NFD splits it into E
    // and U+0301, and only the mark is dropped. Nothing recomposes the text afterwards.
    out = without_non_spacing_marks(base::to_nfd(out));
  }
  if (options.lowercase) out = lower_each(out);
  return out;
}

}  // namespace tarvelin::model
