#include "core/prompt_completion.h"

#include "core/command_table.h"
#include "core/shown_text.h"

namespace tarvelin::gui {

std::vector<std::string_view> CompletionPhrases() {
  std::vector<std::string_view> phrases;
  for (const Command& command : CommandTable()) {
    phrases.insert(phrases.end(), command.completions.begin(), command.completions.end());
  }
  return phrases;
}

std::string CompletionSuffix(std::string_view typed) {
  // The phrase is completed as the line shows, since it runs as it shows.
  const std::string line = ShownText(typed);
  if (line.empty()) return {};
  for (std::string_view phrase : CompletionPhrases()) {
    if (phrase.size() > line.size() && phrase.starts_with(line)) {
      return std::string(phrase.substr(line.size()));
    }
  }
  return {};
}

}  // namespace tarvelin::gui
