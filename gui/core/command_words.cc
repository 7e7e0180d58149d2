/*
 * Finds near misses by walking the command table and testing the typed word against the first word
 * of each offered name for a swap or an added letter; a left-out letter is the added-letter test
 * with its arguments exchanged.
 */
#include "core/command_words.h"

#include "core/command_table.h"

namespace tarvelin::gui {

namespace {

std::string_view FirstWord(std::string_view name) { return name.substr(0, name.find(' ')); }

bool SwappedNeighbours(std::string_view typed, std::string_view word) {
  if (typed.size() != word.size()) return false;
  size_t first = 0;
  while (first < word.size() && typed[first] == word[first]) ++first;
  // Equal words and words differing only in the last letter have no pair left to swap.
  if (first + 1 >= word.size()) return false;
  return typed[first] == word[first + 1] && typed[first + 1] == word[first] &&
         typed.substr(first + 2) == word.substr(first + 2);
}

// True when `longer` is `shorter` with one letter added.
bool OneAdded(std::string_view longer, std::string_view shorter) {
  if (longer.size() != shorter.size() + 1) return false;
  size_t at = 0;
  while (at < shorter.size() && longer[at] == shorter[at]) ++at;
  // For "crawls" and "crawl" the loop stops at 5 and both rests are empty.
  return longer.substr(at + 1) == shorter.substr(at);
}

bool OneSlipAway(std::string_view typed, std::string_view word) {
  const bool plural =
      typed.size() == word.size() + 1 && typed.back() == 's' && typed.starts_with(word);
  return SwappedNeighbours(typed, word) || OneAdded(word, typed) ||
         (!plural && OneAdded(typed, word));
}

}  // namespace

std::optional<std::string_view> NearestCommand(std::string_view word) {
  if (word.size() < 4) return std::nullopt;
  std::optional<std::string_view> nearest;
  for (const Command& command : CommandTable()) {
    for (const CommandName& name : command.names) {
      if (name.correction != Correction::kOffered) continue;
      // An exact word must cancel a near miss noted in an earlier row, so the walk goes on after
      // finding one.
      if (word == FirstWord(name.text)) return std::nullopt;
      if (!nearest && OneSlipAway(word, FirstWord(name.text))) nearest = name.text;
    }
  }
  return nearest;
}

}  // namespace tarvelin::gui
