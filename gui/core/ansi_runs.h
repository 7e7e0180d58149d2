// Splits console text into runs of one colour and weight, following the ANSI SGR escapes in it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/console_colors.h"
#include "core/text_run.h"

namespace tarvelin::gui {

// A run's text holds no escapes.
using AnsiRun = TextRun;

// The escape is recognised as the byte ESC followed by '[', and also written out as the five
// characters \x1b[ or \033[, the form the library's message catalogue carries. Each call starts
// white and not bold. Parameters are digits and ';'; the byte after them ends the escape,
// whatever it is. Codes: 0 reset, 1 bold, 22 not bold, 30-37 and 90-97 the palette, 38;2;r;g;b
// a true colour; every other code is ignored. Text between escapes passes byte for byte.
std::vector<AnsiRun> parse_ansi_runs(std::string_view text);

// The palette entry for an index 0-7 (normal or bright); white for any other index.
ColorRef ansi_color(int index, bool bright);

}  // namespace tarvelin::gui
