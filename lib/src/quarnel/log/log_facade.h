// The process-wide log facade: one registered logger and one maximum level. Records below the
// maximum level are discarded where they are made; admitted records go to the logger.
#pragma once

#include <string_view>

#include "quarnel/log/log_level.h"

namespace tarvelin {

struct LogRecord {
  LogLevel level;
  std::string_view target;  // "tarvelin_lib::" and the writing code's module path
  std::string_view message;
};

class Logger {
 public:
  virtual ~Logger() = default;
  virtual bool enabled(LogLevel level) const = 0;
  virtual void log(const LogRecord& record) = 0;
  virtual void flush() = 0;
};

// Registers the process-wide logger. The first registration wins for good; later calls return
// false and change nothing. The logger must live until the process ends.
bool set_logger(Logger* logger) noexcept;

// Off until the library's logger is installed.
LevelFilter max_level() noexcept;
void set_max_level(LevelFilter filter) noexcept;

// Whether a record at `level` would reach the logger; callers test it before building a costly
// message.
bool log_enabled(LogLevel level) noexcept;

// A plain record: written to the registered logger (the log file) when the maximum level admits
// it, never to the host callback.
void log_record(LogLevel level, std::string_view target, std::string_view message);

}  // namespace tarvelin
