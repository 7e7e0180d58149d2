// The console's command table: one row per command, holding the names a line calls it by, its
// handler, the phrases the prompt completes and its lines in the two help texts. The dispatch,
// the "Did you mean" suggestions, the prompt's completion and the help's command lines are all
// read from it, so a new command is a row here and its handler.
#pragma once

#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarvelin::gui {

class ConfigCommands;
class ConsolePrinter;
class CrawlCommands;
class LibraryBinding;
class NaturalLanguageCommands;
class StoredCrawlCommands;
class UiBridge;

// What a handler reaches: the command groups and the console around them.
struct CommandContext {
  const LibraryBinding& library;
  UiBridge& ui;
  const ConsolePrinter& printer;
  ConfigCommands& config;
  StoredCrawlCommands& stored_crawls;
  CrawlCommands& crawl;
  NaturalLanguageCommands& natural_language;
};

// How a name is compared with the lower-cased line: the whole line, or its first letters with
// no word boundary (so "settings" runs "set" and "crawler" runs "crawl").
enum class Match { kWhole, kStart };

// Whether a line whose first word is one typing slip away from the name's first word is
// reported as an unknown command with this name offered, rather than read as free text.
// Three-letter names are not offered: nearly every short word of a question is one slip away.
enum class Correction { kNotOffered, kOffered };

struct CommandName {
  std::string_view text;  // lower case
  Match match = Match::kWhole;
  Correction correction = Correction::kNotOffered;
};

// A help line is two blanks, the command words in the command colour (alternatives separated
// by a plain " / ", as in "exit / quit") and the plain rest, where a text between backquotes is
// an example in the example colour. Runs of blanks at the rest's start align the descriptions.
enum class QuickStartSection { kCommon, kConfiguration, kOther };
struct QuickStartLine {
  QuickStartSection section;
  // The quick start is a digest in an order of its own: the lines of a section are printed by
  // ascending place.
  int place = 0;
  std::string_view words;
  std::string_view rest;
};

// The full reference lists the console's own commands, then those that crawl, configure and
// query; the lines of a section are printed in table order.
enum class ReferenceSection { kConsole, kWork };
struct ReferenceLine {
  ReferenceSection section;
  std::string_view words;
  std::string_view rest;
};

struct Command {
  // Tried in table order: the first row with a name that matches runs.
  std::initializer_list<CommandName> names;
  // Given the trimmed line as typed.
  void (*run)(const CommandContext& context, const std::string& line) = nullptr;
  // The prompt tries the phrases of all rows in table order and shows the first that is longer
  // than the typed text and begins with it.
  std::initializer_list<std::string_view> completions = {};
  std::optional<QuickStartLine> quick_start = std::nullopt;
  std::initializer_list<ReferenceLine> reference = {};
};

std::span<const Command> CommandTable();

// The first row with a name that matches the lower-cased, trimmed line; null for none (the line
// is free text).
const Command* FindCommand(std::string_view key);

}  // namespace tarvelin::gui
