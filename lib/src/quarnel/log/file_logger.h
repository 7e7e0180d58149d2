// The log file: the logger that the library registers with the log facade, and the one open
// file it writes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "quarnel/log/log_facade.h"

namespace tarvelin {

// Writes error, warn and info records to the open log file, one line each:
// "%Y-%m-%d %H:%M:%S [LEVEL] target: message\n" in local time. Lines are written unbuffered
// and whole under the log-file mutex, so lines of different threads never interleave.
class FileLogger final : public Logger {
 public:
  bool enabled(LogLevel level) const override;
  void log(const LogRecord& record) override;
  void flush() override;
};

// Opens `path` for appending (created when missing, never truncated) and makes it the log
// file in place of the one open before; an empty path closes the log file. Either way the
// logger is installed. On failure nothing changes and the result is the system's error text,
// as "No such file or directory (os error 2)".
std::optional<std::string> open_log_file(std::string_view path);

// Registers FileLogger and sets the maximum level to info; runs at most once per process.
void install_logger();

}  // namespace tarvelin
