// The library's log lines that report an error. The message catalogue gives some of them the
// colour of success (bright green: "Error during crawl", "HTTP error", "Error reading prompt
// file") and others none ("CRAWL ERROR: ", "Export error: "); the console shows every one in the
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
