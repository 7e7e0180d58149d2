#include "core/prompt_completion.h"

#include <array>

namespace tarvelin::gui {

namespace {

constexpr std::array<std::string_view, 28> kCompletionPhrases = {
    "version",
    "help",
    "more help",
    "advanced help",
    "show config",
    "crawl",
    "set",
    "set output-dir",
    "save",
    "load",
    "list crawls",
    "export",
    "clear",
    "exit",
    "quit",
    "ask",
    "ask how many pages did you find?",
    "ask top 5 slowest pages",
    "ask how many broken links were found?",
    "ask pages with ttfb slower than 1200ms",
    "ask show pages about",
    "ask compare",
    "ask show trend of page counts",
    "ask --explain",
    "query",
    "enable context memory",
    "disable context memory",
    "reset context",
};

}  // namespace

std::span<const std::string_view> CompletionPhrases() { return kCompletionPhrases; }

std::string CompletionSuffix(std::string_view line) {
  if (line.empty()) return {};
  for (std::string_view phrase : kCompletionPhrases) {
    if (phrase.size() > line.size() && phrase.starts_with(line)) {
      return std::string(phrase.substr(line.size()));
    }
  }
  return {};
}

}  // namespace tarvelin::gui
