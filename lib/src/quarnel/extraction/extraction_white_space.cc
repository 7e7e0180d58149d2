#include "quarnel/extraction/extraction_white_space.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/unicode.h"
#include "base/utf8.h"

namespace tarvelin {
namespace {

constexpr bool is_ascii(unsigned char byte) { return byte < 0x80; }

// The White_Space characters of ASCII: tab to carriage return, and the blank.
constexpr bool is_ascii_white_space(unsigned char byte) {
  return byte == ' ' || (byte >= '\t' && byte <= '\r');
}

// ASCII that is not white space, looked up: the collapse tests every byte of a page's text.
constexpr std::array<bool, 256> kPlainAscii = [] {
  std::array<bool, 256> plain{};
  for (int byte = 0; byte < 0x80; ++byte) {
    plain[byte] = !is_ascii_white_space(static_cast<unsigned char>(byte));
  }
  return plain;
}();

bool is_plain_ascii(char c) { return kPlainAscii[static_cast<unsigned char>(c)]; }

// The offset in `chunk` (eight bytes loaded from memory in little-endian order) of its first
// byte that is not ASCII or is at most the blank; 8 when there is none. Exact for each byte:
// adding 0x5F to the low seven bits cannot carry into the next byte.
std::size_t first_space_or_non_ascii(std::uint64_t chunk) noexcept {
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  constexpr std::uint64_t kLow = 0x7F7F7F7F7F7F7F7FULL;
  constexpr std::uint64_t kAbove = 0x5F5F5F5F5F5F5F5FULL;  // 0x80 - 0x21: high bit at 0x21
  const std::uint64_t at_most_blank = ~(((chunk & kLow) + kAbove) | chunk) & kHigh;
  const std::uint64_t stop = (chunk & kHigh) | at_most_blank;
  return stop == 0 ? 8 : static_cast<std::size_t>(std::countr_zero(stop)) / 8;
}

// The end of the run of plain ASCII that goes on at `end`, together with the single blanks
// between its bytes. Runs of words are long on most pages, so where the byte order allows,
// eight bytes at a time are passed over while none of them is white space, control or not
// ASCII.
std::size_t end_of_plain_run(std::string_view text, std::size_t end) noexcept {
  const char* const data = text.data();
  const std::size_t size = text.size();
  for (;;) {
    if constexpr (std::endian::native == std::endian::little) {
      while (end + 8 <= size) {
        std::uint64_t chunk = 0;
        std::memcpy(&chunk, data + end, 8);
        const std::size_t stop = first_space_or_non_ascii(chunk);
        end += stop;
        if (stop < 8) break;
      }
    }
    while (end < size && is_plain_ascii(data[end])) ++end;
    if (end + 1 >= size || data[end] != ' ' || !is_plain_ascii(data[end + 1])) return end;
    end += 2;
  }
}

}  // namespace

// One pass over the text: runs of white space become one blank, both ends dropped, invalid
// UTF-8 replaced so later searches see valid text.
std::string collapse_white_space(std::string_view text) {
  CollapsedText collapsed;
  collapsed.reserve(text.size());
  collapsed.append(text);
  return collapsed.take();
}

CollapsedPiece CollapsedText::collapse(std::string_view piece) {
  text_.clear();
  pending_blank_ = false;
  append(piece);
  bool blank_before = false;
  if (!piece.empty()) {
    const unsigned char first = static_cast<unsigned char>(piece[0]);
    if (is_ascii(first)) {
      blank_before = is_ascii_white_space(first);
    } else {
      std::size_t position = 0;
      blank_before = base::is_white_space(base::next_code_point(piece, position));
    }
  }
  // Appending leaves a blank pending exactly when white space followed the last character.
  return {text_, blank_before, pending_blank_};
}

void CollapsedText::append(std::string_view text) {
  std::string& out = text_;
  bool pending_blank = pending_blank_;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const unsigned char byte = static_cast<unsigned char>(text[pos]);
    if (is_ascii(byte)) {
      if (is_ascii_white_space(byte)) {
        pending_blank = !out.empty();
        ++pos;
        continue;
      }
      // ASCII, most of any page, needs no decoding: the run up to the next white space or
      // non-ASCII byte is copied at once, and so are single blanks between such runs, which
      // are collapsed already.
      const std::size_t end = end_of_plain_run(text, pos + 1);
      if (pending_blank) out.push_back(' ');
      pending_blank = false;
      out.append(text.substr(pos, end - pos));
      pos = end;
      continue;
    }
    const char32_t c = base::next_code_point(text, pos);
    if (base::is_white_space(c)) {
      pending_blank = !out.empty();
      continue;
    }
    if (pending_blank) out.push_back(' ');
    pending_blank = false;
    base::append_utf8(out, c);
  }
  pending_blank_ = pending_blank;
}

}  // namespace tarvelin
