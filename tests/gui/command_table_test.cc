// The command table's rows agree with one another: every name, and every command word the help
// shows, runs the row that holds it.
#include "core/command_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvelin::gui {
namespace {

// "exit / quit" names two commands.
std::vector<std::string_view> Alternatives(std::string_view words) {
  std::vector<std::string_view> alternatives;
  for (size_t at = words.find(" / "); at != std::string_view::npos; at = words.find(" / ")) {
    alternatives.push_back(words.substr(0, at));
    words.remove_prefix(at + 3);
  }
  alternatives.push_back(words);
  return alternatives;
}

// A row placed after another whose name begins it (a "sett" after "set") would never run.
TEST(CommandTableRowsTest, EveryNameRunsItsOwnRow) {
  for (const Command& command : CommandTable()) {
    for (const CommandName& name : command.names) {
      EXPECT_EQ(FindCommand(name.text), &command) << name.text;
      if (name.match == Match::kStart) {
        EXPECT_EQ(FindCommand(std::string(name.text) + " more words"), &command) << name.text;
      }
    }
  }
}

TEST(CommandTableRowsTest, TheHelpNamesTheCommandsItsLinesStandFor) {
  for (const Command& command : CommandTable()) {
    std::vector<std::string_view> shown;
    if (command.quick_start) {
      for (std::string_view word : Alternatives(command.quick_start->words)) shown.push_back(word);
    }
    for (const ReferenceLine& line : command.reference) {
      for (std::string_view word : Alternatives(line.words)) shown.push_back(word);
    }
    for (std::string_view word : shown) EXPECT_EQ(FindCommand(word), &command) << word;
  }
}

TEST(CommandTableRowsTest, FreeTextIsNoCommand) {
  for (const char* key : {"", "how many pages?", "list crawls now", "show configuration", "help me",
                          "version 2", "reset"}) {
    EXPECT_EQ(FindCommand(key), nullptr) << key;
  }
}

}  // namespace
}  // namespace tarvelin::gui
