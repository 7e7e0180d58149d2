// What commands ask of the window. The window implements it with calls queued onto its thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvelin::gui {

// How one crawl ended, for the window's sessions.
struct CrawlOutcome {
  std::string session_id;           // the analysis session the crawl was started in
  std::string crawl_session_id;     // the crawl it stored; empty when none could be found
  std::optional<int> stored_pages;  // none when the crawl list could not be read
  bool failed = false;              // the library reported a failure
};

class UiBridge {
 public:
  virtual ~UiBridge() = default;
  // The command worker has finished its line: the prompt takes input again.
  virtual void command_finished() = 0;
  // A crawl thread's crawl has returned; called from that thread, never waits.
  virtual void crawl_finished(const CrawlOutcome& outcome) = 0;
  // Empties the output view, in order with the output posted before and after it.
  virtual void clear_output() = 0;
  // Closes the main window, which ends the program.
  virtual void close() = 0;
  // The pickers show on the window thread while the caller waits; none when cancelled.
  virtual std::optional<std::string> pick_folder(std::string_view title) = 0;
  // A JSON configuration file that exists.
  virtual std::optional<std::string> pick_open_file(std::string_view title) = 0;
  // A file to write a JSON configuration to; asks before it names an existing file.
  virtual std::optional<std::string> pick_save_file(std::string_view title) = 0;
};

}  // namespace tarvelin::gui
