// The console's command language: one submitted line becomes one action.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "core/app_config.h"
#include "core/config_commands.h"
#include "core/console_printer.h"
#include "core/crawl_commands.h"
#include "core/layered_config.h"
#include "core/library_binding.h"
#include "core/log_file_handover.h"
#include "core/natural_language_commands.h"
#include "core/output_sink.h"
#include "core/stored_crawl_commands.h"
#include "core/stored_crawls.h"
#include "core/ui_bridge.h"

namespace tarvelin::gui {

// Runs each line by the command table (command_table.h), whose handlers reach the command
// groups it owns (configuration, stored crawls, crawl, natural language); a line that names no
// command is free text. Owns the configuration every command reads and changes (LayeredConfig).
// Runs on the command worker thread, one line at a time; prints only through `out`, and reaches
// the window only through `ui`. Destroying it waits for the crawls it started: the library must
// stay loaded until they return.
class CommandProcessor {
 public:
  // Reads the library's version into the user agent, loads the stored configuration and hands
  // the log file to the library.
  CommandProcessor(const LibraryBinding& library, OutputSink& out, UiBridge& ui);
  CommandProcessor(const CommandProcessor&) = delete;
  CommandProcessor& operator=(const CommandProcessor&) = delete;

  // Reads one line as the screen shows it (ShownLine), then echoes and runs it; null, empty and
  // blank lines, and lines of invisible characters alone, do nothing.
  void DispatchCommand(const char* line);

  const AppConfig& base_config() const { return config_.base(); }
  const AppConfig& effective_config() const { return config_.effective(); }

  // The window's calls, made on its thread while no command runs.
  // The active session: its id (the crawls it starts are reported with it) and the stored crawl
  // it stands for (what "export" and "ask" use without a session id); either may be empty.
  void SetActiveSession(const std::string& session_id, const std::string& crawl_session_id);
  // The effective configuration becomes the base with the session's own settings (its override
  // text) laid over it; an empty text gives the base itself.
  void ApplySessionOverride(const std::string& override_text) {
    config_.ApplySessionOverride(override_text);
  }
  // The active session's own settings as override text: the keys changed for it, with the
  // values in force; empty when it has none.
  std::string SessionOverride() const { return config_.SessionOverride(); }
  // The settings form accepted on the settings in force: each key the form changed from
  // `opened` to `edited` goes to the base and the configuration file, and stops being the
  // active session's own, so the new value is in force. False when the form changed nothing
  // (then nothing is written).
  bool ApplyBaseChanges(const AppConfig& opened, const AppConfig& edited) {
    return config_.ApplyBaseChanges(opened, edited);
  }
  // Writes the base configuration to the configuration file.
  void SaveConfig() { config_.Save(); }

  // Stored crawls, for the commands and the window.
  // "crawl.db" in the effective output folder; empty when no folder is set.
  std::string GetDatabasePath() const { return stored_crawls_.DatabasePath(); }
  // The library's crawl list; "[]" when there is no database or no list.
  std::string ListCrawlsJson() const { return stored_crawls_.ListJson(); }
  // The crawl session id of the latest crawl that stored a page; empty when there is none.
  std::string FindLatestCrawlSessionId() const { return stored_crawls_.LatestCrawlSessionId(); }
  // Deletes a stored crawl; true when the library did.
  bool DeleteCrawlSession(const std::string& crawl_session_id) const {
    return stored_crawls_.Delete(crawl_session_id);
  }

  // True once no crawl thread runs; waits at most `timeout`.
  bool WaitForCrawls(std::chrono::milliseconds timeout) {
    return crawl_commands_.threads().WaitForAll(timeout);
  }
  int running_crawls() const { return crawl_commands_.threads().running(); }
  // The pages the running crawls have stored so far; none when that cannot be had.
  std::optional<long long> PagesStoredSoFar() const {
    return crawl_commands_.threads().PagesStoredSoFar();
  }

 private:
  // A first word one edit away from a command word: "Unknown command" with the nearest
  // command is printed and true returned.
  bool ReportMistypedCommand(const std::string& line);

  const LibraryBinding& library_;
  UiBridge& ui_;
  ConsolePrinter printer_;
  LogFileHandover log_file_;
  LayeredConfig config_;
  StoredCrawls stored_crawls_;
  ConfigCommands config_commands_;
  StoredCrawlCommands stored_crawl_commands_;
  NaturalLanguageCommands natural_language_;
  // Last, so that it is destroyed first: its destructor waits for the crawl threads, which
  // use the library, the sink and the window.
  CrawlCommands crawl_commands_;
};

}  // namespace tarvelin::gui
