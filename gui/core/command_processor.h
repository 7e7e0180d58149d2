// The console's command language: one submitted line becomes one action.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_config.h"
#include "core/config_text.h"
#include "core/console_colors.h"
#include "core/crawl_list.h"
#include "core/crawl_thread.h"
#include "core/library_binding.h"
#include "core/output_sink.h"
#include "core/ui_bridge.h"

namespace tarvelin::gui {

// The option names "set" accepts, in the order they are compared.
std::vector<std::string_view> SetOptionNames();

// Owns the base configuration (what the configuration file holds) and the effective one (the
// base with the active session's own settings laid over it), which every command reads and
// changes. What a command changes becomes the active session's own setting, except the output
// folder, which "set output-dir" writes to the base. Runs on the command worker thread, one line
// at a time; prints only through `out`, and reaches the window only through `ui`. Destroying it
// waits for the crawls it started: the library must stay loaded until they return.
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

  // The window's calls, made on its thread while no command runs.
  // The active session: its id (the crawls it starts are reported with it) and the stored crawl
  // it stands for (what "export" and "ask" use without a session id); either may be empty.
  void SetActiveSession(const std::string& session_id, const std::string& crawl_session_id);
  // The effective configuration becomes the base with the session's own settings (its override
  // text) laid over it; an empty text gives the base itself.
  void ApplySessionOverride(const std::string& override_text);
  // The active session's own settings as override text: the keys changed for it, with the
  // values in force; empty when it has none.
  std::string SessionOverride() const;
  // The settings form accepted on the settings in force: each key the form changed from
  // `opened` to `edited` goes to the base and the configuration file, and stops being the
  // active session's own, so the new value is in force. False when the form changed nothing
  // (then nothing is written).
  bool ApplyBaseChanges(const AppConfig& opened, const AppConfig& edited);
  // Writes the base configuration to the configuration file.
  void SaveConfig();

  // Stored crawls, for the commands and the window.
  // "crawl.db" in the effective output folder; empty when no folder is set.
  std::string GetDatabasePath() const;
  // The library's crawl list; "[]" when there is no database or no list.
  std::string ListCrawlsJson() const;
  // The crawl session id of the latest crawl that stored a page; empty when there is none.
  std::string FindLatestCrawlSessionId() const;
  // Deletes a stored crawl; true when the library did.
  bool DeleteCrawlSession(const std::string& crawl_session_id) const;

  // True once no crawl thread runs; waits at most `timeout`.
  bool WaitForCrawls(std::chrono::milliseconds timeout) { return crawls_.WaitForAll(timeout); }
  int running_crawls() const { return crawls_.running(); }
  // The pages the running crawls have stored so far; none when that cannot be had.
  std::optional<long long> PagesStoredSoFar() const { return crawls_.PagesStoredSoFar(); }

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
  // "set output-dir": the effective output folder becomes the base's and is written to the
  // configuration file, for every session that has not chosen a folder of its own; the active
  // session's own folder, if it had one, gives way to it.
  void SaveOutputFolder();
  void LoadConfigFile(const std::string& path);
  void SaveConfigFile(const std::string& path);
  void ApplyLogFile();

  // Stored-crawl commands.
  void ListCrawls();
  void ExportCrawl(const std::string& session_id, const std::string& type);
  // The crawl list of the effective output folder; on failure none, with the cause printed
  // after `failure` (the first line of the error).
  std::optional<std::vector<CrawlListEntry>> ReadCrawlList(std::string_view failure);
  // The crawl "export" and "ask" mean without a session id: the active session's when it has
  // one, else the latest that stored a page. Empty, with nothing printed, when there is none;
  // none when the crawl list could not be read or the session's crawl is gone (the error is
  // printed).
  std::optional<std::string> CrawlForCommand(std::string_view failure);
  // Hands the effective HTML templates folder to the library before an export (an empty one
  // restores the built-in templates); false, with the reason printed, when it is refused.
  bool ApplyTemplatesFolder();
  bool VerifyExportSession(const std::string& database_path, const std::string& session_id);

  // Natural-language commands and questions.
  void RunNaturalLanguageCommand(const std::string& line);
  void RunNaturalLanguageQuery(const std::string& question, bool explain);
  // Crawls `url` as the crawl command does; an empty one is refused.
  void CrawlUrl(const std::string& url);
  // A first word one edit away from a command word: "Unknown command" with the nearest
  // command is printed and true returned.
  bool ReportMistypedCommand(const std::string& line);

  const LibraryBinding& library_;
  OutputSink& out_;
  UiBridge& ui_;
  AppConfig base_config_;
  AppConfig effective_config_;
  // The keys of the effective configuration that are the active session's own.
  ConfigKeySet session_keys_;
  std::string active_session_id_;
  std::string active_crawl_session_id_;
  std::string applied_log_file_;
  bool log_file_applied_ = false;
  // The configuration file could be neither read nor renamed aside: it is never written over.
  bool config_file_blocked_ = false;
  // Last, so that it is destroyed first: its destructor waits for the crawl threads, which
  // use the library, the sink and the window.
  CrawlThreads crawls_;
};

}  // namespace tarvelin::gui
