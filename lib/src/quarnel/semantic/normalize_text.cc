/*
 * Filters the text one code point at a time and lower-cases what was kept in a single step at the
 * end.
 */
#include "quarnel/semantic/normalize_text.h"

#include "base/unicode.h"
#include "base/utf8.h"

namespace tarvelin::semantic {

std::string normalize_text(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  bool pending_space = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = base::next_code_point(text, pos);
    if (base::is_white_space(c)) {
      // Noted only after a kept character and written only before the next one, so no space leads
      // or trails.
      pending_space = !kept.empty();
    } else if (base::is_alphanumeric(c)) {
      if (pending_space) kept += ' ';
      pending_space = false;
      base::append_utf8(kept, c);
    }
  }
  return base::to_lower(kept);
}

}  // namespace tarvelin::semantic
