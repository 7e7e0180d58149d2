#include "quarnel/page/extraction_white_space.h"

#include <algorithm>
#include <array>
#include <cstddef>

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

}  // namespace

// Appends one text node's contribution: line feeds as blanks, trimmed, separated by a blank.
void append_text_piece(std::string_view data, std::string& output) {
  // A line feed is white space as much as a blank, so trimming before the line feeds turn into
  // blanks drops the same bytes, and the node's text needs no copy of its own.
  const std::string_view trimmed = base::trim_white_space(data);
  if (trimmed.empty()) return;
  if (!output.empty()) {
    // Step back to the start of the last character (at most four bytes, so invalid UTF-8
    // cannot make this walk long) to test it for white space.
    std::size_t start = output.size() - 1;
    const std::size_t floor = output.size() >= 4 ? output.size() - 4 : 0;
    while (start > floor && (static_cast<unsigned char>(output[start]) & 0xC0) == 0x80) --start;
    std::size_t at = start;
    if (!base::is_white_space(base::next_code_point(output, at))) output.push_back(' ');
  }
  const std::size_t appended_at = output.size();
  output.append(trimmed);
  std::replace(output.begin() + static_cast<std::ptrdiff_t>(appended_at), output.end(), '\n', ' ');
}

// One pass over the text: runs of white space become one blank, both ends dropped, invalid
// UTF-8 replaced so later searches see valid text.
std::string collapse_white_space(std::string_view text) {
  CollapsedText collapsed;
  collapsed.reserve(text.size());
  collapsed.append(text);
  return collapsed.take();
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
      const char* const data = text.data();
      const std::size_t size = text.size();
      std::size_t end = pos + 1;
      for (;;) {
        while (end < size && is_plain_ascii(data[end])) ++end;
        if (end + 1 >= size || data[end] != ' ' || !is_plain_ascii(data[end + 1])) break;
        end += 2;
      }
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
