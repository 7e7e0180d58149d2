// Byte-wise text helpers for command lines: ASCII case, blank trimming, the HTTP(S) test and
// reading UTF-8 by code point.
#pragma once

#include <string>
#include <string_view>

namespace tarvelin::gui {

// A copy in which A-Z become a-z; every other byte, UTF-8 included, is unchanged.
std::string ToLower(std::string_view text);

// A copy without leading and trailing blanks, tabs, carriage returns and line feeds.
std::string Trim(std::string_view text);

// True when the text begins with "http://" or "https://", compared without regard to case.
bool IsHttpUrl(std::string_view text);

// The code point of UTF-8 text that begins at byte `at`, advancing `at` past it; U+FFFD, after
// one byte, for a byte that begins no valid sequence. `at` must be within the text.
char32_t NextCodePoint(std::string_view text, size_t& at);

// True for the two bytes that separate words on a command line: blank and tab.
inline bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

}  // namespace tarvelin::gui
