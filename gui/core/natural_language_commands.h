// Free text typed into the console: requests for the library's interpreter, questions for its
// metrics engine ("ask", "query" and the context-memory phrases).
#pragma once

#include <optional>
#include <string>

#include "core/config_commands.h"
#include "core/console_printer.h"
#include "core/crawl_commands.h"
#include "core/interpreted_command.h"
#include "core/layered_config.h"
#include "core/library_binding.h"
#include "core/stored_crawl_commands.h"
#include "core/stored_crawls.h"

namespace tarvelin::gui {

// A request the interpreter reads with confidence, that neither negates nor asks, whose every
// word is one its kind of request is written with, and that holds every value it would set (a
// flag only in its sample's own wording), is acted on as the commands would: its options through
// "set", its crawl and its export as the crawl and export commands. Anything else becomes a
// question, which changes nothing; a confident reading of a request that is not carried out is
// first said to be so, with the command that would carry it out.
class NaturalLanguageCommands {
 public:
  NaturalLanguageCommands(const LibraryBinding& library, const LayeredConfig& config,
                          const StoredCrawls& crawls, ConfigCommands& config_commands,
                          StoredCrawlCommands& stored_crawl_commands, CrawlCommands& crawl_commands,
                          const ConsolePrinter& printer)
      : library_(library),
        config_(config),
        crawls_(crawls),
        config_commands_(config_commands),
        stored_crawl_commands_(stored_crawl_commands),
        crawl_commands_(crawl_commands),
        printer_(printer) {}

  // A line that is no command, as the console reads it: as the screen shows it (ShownLine).
  void RunCommand(const std::string& line);
  // "ask [--explain] <question>" and "query ...", the words after the command word.
  void RunAsk(const std::string& rest);
  // A question about the crawl of the active session, else the latest that stored a page.
  void RunQuery(const std::string& question, bool explain);

 private:
  // The interpreter's reading of `line`; none when the library has no interpreter or its reply
  // cannot be read.
  std::optional<InterpretedCommand> Interpret(const std::string& line);
  // Whether a reading changes the same settings as the sample request it resembles.
  bool SetsWhatItsSampleSets(const InterpretedCommand& command);
  // The line that says a confident reading of `line` is not carried out, and what would do it.
  void PrintNotCarriedOut(const InterpretedCommand& command, const std::string& line);
  // Crawls `url` as the crawl command does; an empty one is refused.
  void CrawlUrl(const std::string& url);

  const LibraryBinding& library_;
  const LayeredConfig& config_;
  const StoredCrawls& crawls_;
  ConfigCommands& config_commands_;
  StoredCrawlCommands& stored_crawl_commands_;
  CrawlCommands& crawl_commands_;
  const ConsolePrinter& printer_;
};

}  // namespace tarvelin::gui
