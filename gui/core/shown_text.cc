#include "core/shown_text.h"

#include <unicode/uchar.h>

#include "core/text_helpers.h"

namespace tarvelin::gui {

std::string ShownText(std::string_view typed) {
  std::string shown;
  shown.reserve(typed.size());
  for (size_t at = 0; at < typed.size();) {
    const size_t start = at;
    const char32_t c = NextCodePoint(typed, at);
    if (c < 0x80) {
      shown += static_cast<char>(c);
    } else if (u_isUWhiteSpace(static_cast<UChar32>(c))) {
      shown += ' ';
    } else if (!u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) {
      // Copied as typed, so that a byte that begins no valid sequence is kept, not replaced.
      shown.append(typed, start, at - start);
    }
  }
  return shown;
}

std::string ShownLine(std::string_view typed) { return Trim(ShownText(typed)); }

}  // namespace tarvelin::gui
