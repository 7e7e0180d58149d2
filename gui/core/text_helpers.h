// Byte-wise text helpers for command lines: ASCII case, blank trimming and the HTTP(S) test.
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

// True for the two bytes that separate words on a command line: blank and tab.
inline bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

}  // namespace tarvelin::gui
