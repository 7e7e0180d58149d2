/*
 * Decodes, checks, repairs and cuts UTF-8 held in string views, keeping no state between calls.
 * One strict decoder, sequence_length, judges a single sequence; validation, lossy copying and
 * next_code_point call it directly, and the offset list and character-count cut go through
 * next_code_point. Counting and the byte-limited cut only look for continuation bytes, so their
 * results follow character boundaries only on valid input.
 */
#include "base/utf8.h"

#include <cstdint>

namespace tarvelin::base {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Length of the well-formed sequence at `pos`, or 0 with `bad_len` set to the length of the
// maximal ill-formed subpart (at least 1). Follows Table 3-7 of the Unicode standard.
std::size_t sequence_length(std::string_view s, std::size_t pos, std::size_t& bad_len,
                            char32_t& value) noexcept {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  // Read without a bounds check, so callers must pass pos < s.size().
  const std::uint8_t b0 = byte(pos);
  bad_len = 1;
  if (b0 < 0x80) {
    value = b0;
    return 1;
  }
  std::size_t need;
  std::uint8_t lo = 0x80, hi = 0xBF;
  // C0 and C1 are left out because they could only start overlong forms of ASCII.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 2;
    value = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 3;
    value = b0 & 0x0F;
    // The second byte's range is narrowed to shut out overlong forms (E0, F0), surrogates (ED) and
    // values above U+10FFFF (F4).
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 4;
    value = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t i = 1; i < need; ++i) {
    if (pos + i >= s.size()) return 0;
    const std::uint8_t b = byte(pos + i);
    if (b < lo || b > hi) return 0;
    // The narrowed range applies to the second byte only; later ones may be anything from 80 to
    // BF.
    lo = 0x80;
    hi = 0xBF;
    value = (value << 6) | (b & 0x3F);
    // Counts the bytes accepted so far: F0 9F 41 fails at 41 with bad_len 2, so the caller resumes
    // at 41 and keeps the "A".
    bad_len = i + 1;
  }
  return need;
}

}  // namespace

bool is_valid_utf8(std::string_view text) noexcept {
  std::size_t pos = 0;
  while (pos < text.size()) {
    // ASCII fast path, eight bytes at a time.
    while (pos + 8 <= text.size()) {
      std::uint64_t chunk = 0;
      for (int i = 0; i < 8; ++i) chunk |= std::uint64_t(std::uint8_t(text[pos + i])) << (8 * i);
      // A set top bit means a non-ASCII byte; the decoder then takes one sequence and the fast
      // path is tried again.
      if (chunk & 0x8080808080808080ULL) break;
      pos += 8;
    }
    if (pos >= text.size()) break;
    std::size_t bad;
    char32_t value;
    const std::size_t n = sequence_length(text, pos, bad, value);
    if (n == 0) return false;
    pos += n;
  }
  return true;
}

char32_t next_code_point(std::string_view text, std::size_t& pos) noexcept {
  std::size_t bad;
  char32_t value;
  const std::size_t n = sequence_length(text, pos, bad, value);
  if (n == 0) {
    pos += bad;
    return kReplacement;
  }
  pos += n;
  return value;
}

void append_utf8(std::string& out, char32_t cp) {
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacement;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    // U+00E9 gives C3 (C0 | 3) and A9 (80 | 29).
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string utf8_lossy(std::string_view text) {
  if (is_valid_utf8(text)) return std::string(text);
  std::string out;
  // Only a starting size: a single bad byte becomes three bytes, so the result can outgrow it.
  out.reserve(text.size() + 8);
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t bad;
    char32_t value;
    const std::size_t n = sequence_length(text, pos, bad, value);
    if (n == 0) {
      append_utf8(out, kReplacement);
      pos += bad;
    } else {
      out.append(text.substr(pos, n));
      pos += n;
    }
  }
  return out;
}

std::size_t count_code_points(std::string_view text) noexcept {
  std::size_t count = 0;
  for (const char c : text) {
    // Counts bytes that are not continuations, so a stray 80 adds nothing here although
    // next_code_point returns U+FFFD for it.
    if ((static_cast<std::uint8_t>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) noexcept {
  if (text.size() <= max_bytes) return text;
  // text[end] is the first byte cut off; if it is a continuation, the cut would split a character.
  // With C3 A9 and a limit of 1, end drops to 0 and the result is empty.
  std::size_t end = max_bytes;
  while (end > 0 && (static_cast<std::uint8_t>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::string_view utf8_first_chars(std::string_view text, std::size_t count) noexcept {
  std::size_t end = 0;
  for (std::size_t taken = 0; taken < count && end < text.size(); ++taken) {
    next_code_point(text, end);
  }
  return text.substr(0, end);
}

std::vector<std::size_t> code_point_offsets(std::string_view text) {
  std::vector<std::size_t> offsets;
  std::size_t pos = 0;
  while (pos < text.size()) {
    offsets.push_back(pos);
    next_code_point(text, pos);
  }
  // The closing entry makes "a" followed by C3 A9 give 0, 1, 3, and empty text give just 0.
  offsets.push_back(text.size());
  return offsets;
}

}  // namespace tarvelin::base
