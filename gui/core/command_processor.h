// The console's command language: one submitted line becomes one action.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "core/app_config.h"
#include "core/console_colors.h"
#include "core/crawl_thread.h"
#include "core/library_binding.h"
#include "core/output_sink.h"
#include "core/ui_bridge.h"

namespace tarvelin::gui {

// Owns the base configuration (what the configuration file holds) and the effective one (the
// base with the active session's changes), which every command reads and changes. Runs on the
// command worker thread, one line at a time; prints only through `out`, and reaches the window
// only through `ui`. Destroying it waits for the crawls it started: the library must stay
// loaded until they return.
class CommandProcessor {
 public:
  // Reads the library's version into the user agent, loads the stored configuration and hands
  // the log file to the library.
  CommandProcessor(const LibraryBinding& library, OutputSink& out, UiBridge& ui);
  CommandProcessor(const CommandProcessor&) = delete;
  CommandProcessor& operator=(const CommandProcessor&) = delete;

  // Trims, echoes and runs one line; null, empty and blank lines do nothing.
  void DispatchCommand(const char* line);

  const AppConfig& base_config() const { return base_config_; }
  const AppConfig& effective_config() const { return effective_config_; }
  // The base configuration for the settings form to edit in place; only while no command runs.
  AppConfig& base_config_for_settings() { return base_config_; }

  // The window's calls, made on its thread while no command runs.
  // The effective configuration becomes a copy of the base with the override text read over
  // it; an empty text gives the base itself.
  void ApplySessionOverride(const std::string& override_text);
  // Writes the base configuration to the configuration file.
  void SaveConfig();

  // Stored crawls, for the commands and the window.
  // "crawl.db" in the effective output folder; empty when no folder is set.
  std::string GetDatabasePath() const;
  // The library's crawl list; "[]" when there is no database or no list.
  std::string ListCrawlsJson() const;
  // The crawl session id of the crawl with the largest row id; empty when there is none.
  std::string FindLatestCrawlSessionId() const;
  // Deletes a stored crawl; true when the library did.
  bool DeleteCrawlSession(const std::string& crawl_session_id) const;

  // True once no crawl thread runs; waits at most `timeout`.
  bool WaitForCrawls(std::chrono::milliseconds timeout) { return crawls_.WaitForAll(timeout); }
  int running_crawls() const { return crawls_.running(); }

 private:
  void Print(std::string_view text);
  void PrintColored(std::string_view text, ColorRef color);

  // Rows of the command table that parse their own arguments.
  void PrintVersion();
  void ClearOutput();
  void RunSetCommand(const std::string& line);
  void PrintSetError(std::string_view message);
  void RunCrawlCommand(const std::string& rest);
  // The crawl command's road for a URL it has: the warning for one that is not http(s), the
  // URL stored in the effective configuration, the start line and the crawl thread.
  void StartCrawlOf(const std::string& url);
  void RunQuestionCommand(const std::string& rest);
  void RunExportCommand(const std::string& rest);

  // Options: set and show config.
  void SetOption(const std::string& option, const std::string& value);
  void ShowConfig();

  // Help texts.
  void PrintQuickStart();
  void PrintFullHelp();

  // Configuration commands and persistence.
  void LoadConfig();
  // Renames an unreadable configuration file aside so that nothing is written over it.
  void KeepConfigFileAside(const std::string& path, const std::string& reason);
  void SaveEffectiveConfig();
  void LoadConfigFile(const std::string& path);
  void SaveConfigFile(const std::string& path);
  void ApplyLogFile();

  // Stored-crawl commands.
  void ListCrawls();
  void ExportCrawl(const std::string& session_id, const std::string& type);
  bool VerifyExportSession(const std::string& database_path, const std::string& session_id);

  // Natural-language commands and questions.
  void RunNaturalLanguageCommand(const std::string& line);
  void RunNaturalLanguageQuery(const std::string& question, bool explain);
  // Crawls `url` as the crawl command does; an empty one is refused.
  void CrawlUrl(const std::string& url);

  const LibraryBinding& library_;
  OutputSink& out_;
  UiBridge& ui_;
  AppConfig base_config_;
  AppConfig effective_config_;
  std::string applied_log_file_;
  bool log_file_applied_ = false;
  // The configuration file could be neither read nor renamed aside: it is never written over.
  bool config_file_blocked_ = false;
  // Last, so that it is destroyed first: its destructor waits for the crawl threads, which
  // use the library, the sink and the window.
  CrawlThreads crawls_;
};

}  // namespace tarvelin::gui
