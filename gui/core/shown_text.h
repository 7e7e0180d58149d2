// A typed line as the screen shows it, which is how the console reads every line: its command,
// arguments, questions and requests in words alike.
#pragma once

#include <string>
#include <string_view>

namespace tarvelin::gui {

// `typed` as the screen shows it: every blank of any script (Unicode White_Space: the no-break,
// narrow, thin and ideographic spaces, ...) an ASCII blank, and every character drawn as nothing
// (Unicode Default_Ignorable_Code_Point: zero-width spaces and joiners, the word joiner, direction
// marks, embeddings and isolates, the byte-order mark, the soft hyphen, variation selectors) left
// out, so that it neither joins nor parts what is around it. ASCII, and bytes that are no UTF-8,
// stay as they are.
std::string ShownText(std::string_view typed);

// `typed` as the screen shows it (ShownText) without the blanks at its ends: a line as the console
// reads it, once, before it looks for a command; and a crawl address as the crawl takes it,
// wherever it was typed.
std::string ShownLine(std::string_view typed);

}  // namespace tarvelin::gui
