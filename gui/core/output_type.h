// The names and codes of the ten output types the export functions of the library take.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvelin::gui {

// "json", "jsonl", "xml", "csv", "csv-flat", "html-folder", "json-files", "sitemap",
// "topic-cluster", "broken-links" for the codes 0 to 9; "Unknown" for any other code.
std::string OutputTypeName(std::uint32_t code);

// The code named by the text: a name or its spelling without the hyphen, in any case, or a
// decimal number from 0 to 9 (leading white space and a sign allowed, trailing text ignored).
std::optional<std::uint32_t> ParseOutputType(std::string_view text);

}  // namespace tarvelin::gui
