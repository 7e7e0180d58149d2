// The library's log lines that report an error. The message catalogue colours some of them red
// and others not at all ("CRAWL ERROR: ", "Export error: "), and a library built before its
// error texts were red gives some the colour of success; the console shows every one in the
// error colour.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvelin::gui {

// The line's text without its colour escapes when, after leading blanks, it begins with an
// error's words ("Error", "CRAWL ERROR", "HTTP error", "Export error", "Database error",
// "PANIC in", "Crawl failed", in any case); none for any other line.
std::optional<std::string> LibraryErrorText(std::string_view line);

}  // namespace tarvelin::gui
