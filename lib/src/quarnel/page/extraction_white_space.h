// White-space handling shared by the page text extractions.
#pragma once

#include <string>
#include <string_view>

namespace tarvelin {

// Appends one text node's text: line feeds as blanks, trimmed, and preceded by one blank when
// the output is not empty and does not already end with white space.
void append_text_piece(std::string_view data, std::string& output);

// Runs of white space become one blank and both ends are dropped, in one pass; invalid UTF-8
// is replaced, so the result is valid UTF-8.
std::string collapse_white_space(std::string_view text);

}  // namespace tarvelin
