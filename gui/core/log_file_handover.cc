#include "core/log_file_handover.h"

#include "core/home_folder_path.h"
#include "tarvelin_lib.h"

namespace tarvelin::gui {

void LogFileHandover::Apply(const std::string& path) {
  if (applied_ && path == applied_path_) return;
  auto set_log_file = lookup_as<decltype(::set_log_file)>(library_, "set_log_file");
  if (set_log_file == nullptr) return;
  applied_path_ = path;
  applied_ = true;
  const UsablePath usable = ExpandHomeFolder(path);
  if (!usable.usable()) {
    printer_.colored("Warning: could not open log file: " + usable.refusal + "\n", kWarningColor);
  }
  // A refused path is handed over empty: the log file of an earlier setting is closed.
  if (!set_log_file(usable.path.c_str()) && !usable.path.empty()) {
    printer_.colored("Warning: could not open log file: " + usable.path + "\n", kWarningColor);
  }
}

}  // namespace tarvelin::gui
