#include "core/command_words.h"

#include <array>

namespace tarvelin::gui {

namespace {

struct CommandWord {
  std::string_view word;
  std::string_view command;  // what the message suggests
};

// First words of the command table. The three-letter ones ("set", "ask") are left out: nearly
// every short word of a question is one slip away from them.
constexpr std::array<CommandWord, 12> kCommandWords = {{
    {"crawl", "crawl"},
    {"list", "list crawls"},
    {"export", "export"},
    {"help", "help"},
    {"show", "show config"},
    {"version", "version"},
    {"clear", "clear"},
    {"exit", "exit"},
    {"quit", "quit"},
    {"save", "save"},
    {"load", "load"},
    {"query", "query"},
}};

bool SwappedNeighbours(std::string_view typed, std::string_view word) {
  if (typed.size() != word.size()) return false;
  size_t first = 0;
  while (first < word.size() && typed[first] == word[first]) ++first;
  if (first + 1 >= word.size()) return false;
  return typed[first] == word[first + 1] && typed[first + 1] == word[first] &&
         typed.substr(first + 2) == word.substr(first + 2);
}

// True when `longer` is `shorter` with one letter added.
bool OneAdded(std::string_view longer, std::string_view shorter) {
  if (longer.size() != shorter.size() + 1) return false;
  size_t at = 0;
  while (at < shorter.size() && longer[at] == shorter[at]) ++at;
  return longer.substr(at + 1) == shorter.substr(at);
}

}  // namespace

std::optional<std::string_view> NearestCommand(std::string_view word) {
  if (word.size() < 4) return std::nullopt;
  for (const CommandWord& command : kCommandWords) {
    if (word == command.word) return std::nullopt;
  }
  for (const CommandWord& command : kCommandWords) {
    const bool plural = word.size() == command.word.size() + 1 && word.back() == 's' &&
                        word.starts_with(command.word);
    if (SwappedNeighbours(word, command.word) || OneAdded(command.word, word) ||
        (!plural && OneAdded(word, command.word))) {
      return command.command;
    }
  }
  return std::nullopt;
}

}  // namespace tarvelin::gui
