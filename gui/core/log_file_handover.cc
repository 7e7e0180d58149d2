#include "core/log_file_handover.h"

#include "tarvelin_lib.h"

namespace tarvelin::gui {

void LogFileHandover::Apply(const std::string& path) {
  if (applied_ && path == applied_path_) return;
  auto set_log_file = lookup_as<decltype(::set_log_file)>(library_, "set_log_file");
  if (set_log_file == nullptr) return;
  applied_path_ = path;
  applied_ = true;
  if (!set_log_file(path.c_str()) && !path.empty()) {
    printer_.colored("Warning: could not open log file: " + path + "\n", kWarningColor);
  }
}

}  // namespace tarvelin::gui
