// The console's command language: one submitted line becomes one action.
#pragma once

#include <string>
#include <string_view>

#include "core/app_config.h"
#include "core/console_colors.h"
#include "core/library_binding.h"
#include "core/output_sink.h"
#include "core/ui_bridge.h"

namespace tarvelin::gui {

// Owns the base configuration (what the configuration file holds) and the effective one (the
// base with the active session's changes), which every command reads and changes. Runs on the
// command worker thread, one line at a time; prints only through `out`, and reaches the window
// only through `ui`.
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

 private:
  void Print(std::string_view text);
  void PrintColored(std::string_view text, ColorRef color);

  // Rows of the command table that parse their own arguments.
  void PrintVersion();
  void ClearOutput();
  void RunSetCommand(const std::string& line);
  void PrintSetError(std::string_view message);
  void RunCrawlCommand(const std::string& rest);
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
  void SaveEffectiveConfig();
  void LoadConfigFile(const std::string& path);
  void SaveConfigFile(const std::string& path);
  void ApplyLogFile();

  // Stored-crawl commands.
  void ListCrawls();
  void ExportCrawl(const std::string& session_id, const std::string& type);

  // Natural-language commands and questions.
  void RunNaturalLanguageCommand(const std::string& line);
  void RunNaturalLanguageQuery(const std::string& question, bool explain);

  const LibraryBinding& library_;
  OutputSink& out_;
  UiBridge& ui_;
  AppConfig base_config_;
  AppConfig effective_config_;
  std::string applied_log_file_;
  bool log_file_applied_ = false;
};

}  // namespace tarvelin::gui
