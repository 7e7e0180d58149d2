// Moving configurations between memory, the configuration file and user-chosen files, and
// handing the log file to the library.
#include "core/command_processor.h"
#include "tarvelin_lib.h"

namespace tarvelin::gui {

// The program keeps no configuration file yet: the base keeps its defaults at start, "set
// output-dir" stores nothing (as when the file cannot be written, the base stays as it was),
// and "load" and "save" print nothing.
void CommandProcessor::LoadConfig() {}

void CommandProcessor::SaveEffectiveConfig() {}

void CommandProcessor::LoadConfigFile(const std::string&) {}

void CommandProcessor::SaveConfigFile(const std::string&) {}

// A path is handed over once; one that failed is not retried until the setting changes.
void CommandProcessor::ApplyLogFile() {
  const std::string& path = effective_config_.log_file;
  if (log_file_applied_ && path == applied_log_file_) return;
  auto set_log_file = lookup_as<decltype(::set_log_file)>(library_, "set_log_file");
  if (set_log_file == nullptr) return;
  applied_log_file_ = path;
  log_file_applied_ = true;
  if (!set_log_file(path.c_str()) && !path.empty()) {
    PrintColored("Warning: could not open log file: " + path + "\n", kWarningColor);
  }
}

}  // namespace tarvelin::gui
