// Characters that a line may hold where the screen shows a blank or nothing: blanks of other
// scripts, and invisible characters that come with text pasted from web pages and right-to-left
// editors.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tarvelin::gui::testing {

// The no-break, en, figure, thin, hair, narrow no-break, medium mathematical and ideographic
// spaces.
inline constexpr const char* kOtherBlanks[] = {"\u00A0", "\u2002", "\u2007", "\u2009",
                                               "\u200A", "\u202F", "\u205F", "\u3000"};

// The soft hyphen, the zero-width space, non-joiner and joiner, the left-to-right and
// right-to-left marks, an embedding, its end and an override, the word joiner, an isolate and
// its end, and the byte-order mark.
inline constexpr const char* kInvisibles[] = {"\u00AD", "\u200B", "\u200C", "\u200D", "\u200E",
                                              "\u200F", "\u202A", "\u202C", "\u202E", "\u2060",
                                              "\u2066", "\u2069", "\uFEFF"};

// The characters of one of the lists above.
inline std::span<const char* const> ScreenCharacters(bool blanks) {
  return blanks ? std::span<const char* const>(kOtherBlanks)
                : std::span<const char* const>(kInvisibles);
}

// `pattern` with its "|" replaced by `typed`.
inline std::string Typing(std::string_view pattern, std::string_view typed) {
  std::string line(pattern);
  line.replace(line.find('|'), 1, typed);
  return line;
}

}  // namespace tarvelin::gui::testing
