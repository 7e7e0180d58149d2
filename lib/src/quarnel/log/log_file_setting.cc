/*
 * Writes the variable, then switches the open file, and turns an opening error into one line for
 * the host callback, since the requested log file cannot take it.
 */
#include "quarnel/log/log_file_setting.h"

#include <string>

#include "base/env.h"
#include "quarnel/log/file_logger.h"
#include "quarnel/log/log_sink.h"

namespace tarvelin {

bool set_log_file_setting(std::string_view path) {
  if (path.empty()) {
    base::env_remove(kLogFileVariable);
  } else {
    base::env_set(kLogFileVariable, path);
  }
  const std::optional<std::string> error = open_log_file(path);
  if (!error) return true;
  std::string text = "Could not open log file ";
  text += path;
  text += ": ";
  text += *error;
  log_sink(text);
  return false;
}

}  // namespace tarvelin
