/*
 * Decides whether a log line reports an error, first by a cheap word search, then by how the
 * line's uncoloured text opens.
 */
#include "core/library_error_line.h"

#include <array>

#include "core/ansi_runs.h"
#include "core/text_helpers.h"

namespace tarvelin::gui {

namespace {

constexpr std::array<std::string_view, 7> kErrorOpenings = {
    "error",          "crawl error", "http error",  "export error",
    "database error", "panic in",    "crawl failed"};

}  // namespace

std::optional<std::string> LibraryErrorText(std::string_view line) {
  // Most lines report no error: they are ruled out before any copy is made.
  const std::string lower = ToLower(line);
  // Each entry of kErrorOpenings contains one of these three words; a new opening without one
  // would be dropped here.
  if (lower.find("error") == std::string::npos && lower.find("panic") == std::string::npos &&
      lower.find("failed") == std::string::npos) {
    return std::nullopt;
  }
  std::string text;
  for (const AnsiRun& run : parse_ansi_runs(line)) text += run.text;
  const size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string::npos) return std::nullopt;
  const std::string words = ToLower(std::string_view(text).substr(start));
  for (std::string_view opening : kErrorOpenings) {
    // Returned with its leading blanks; only the comparison skips them.
    if (words.starts_with(opening)) return text;
  }
  return std::nullopt;
}

}  // namespace tarvelin::gui
