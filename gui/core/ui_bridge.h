// What commands ask of the window. The window implements it with calls queued onto its thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvelin::gui {

class UiBridge {
 public:
  virtual ~UiBridge() = default;
  // The command worker has finished its line: the prompt takes input again.
  virtual void command_finished() = 0;
  // A crawl thread's crawl has returned; called from that thread, never waits.
  virtual void crawl_finished() = 0;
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
