#include "quarnel/log/file_logger.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>

#include "base/time.h"
#include "base/unique_fd.h"

namespace tarvelin {
namespace {

using base::UniqueFd;

struct LogFileSlot {
  std::mutex mutex;
  UniqueFd file;
};

// Never destroyed: threads may still log while the process exits.
LogFileSlot& log_file_slot() {
  static LogFileSlot& slot = *new LogFileSlot;
  return slot;
}

std::string os_error_text(int error) {
  return std::system_category().message(error) + " (os error " + std::to_string(error) + ")";
}

// Writes all of `bytes`; a failed write drops the rest of the line.
void write_all(int fd, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

bool FileLogger::enabled(LogLevel level) const {
  return level == LogLevel::kError || level == LogLevel::kWarn || level == LogLevel::kInfo;
}

void FileLogger::log(const LogRecord& record) {
  if (!enabled(record.level)) return;
  LogFileSlot& slot = log_file_slot();
  std::lock_guard lock(slot.mutex);
  if (!slot.file.valid()) return;
  // The clock is read under the mutex so the times of successive lines never go backwards.
  std::string line = base::now_local_time();
  line += " [";
  line += level_word(record.level);
  line += "] ";
  line += record.target;
  line += ": ";
  line += record.message;
  line += '\n';
  write_all(slot.file.get(), line);
}

void FileLogger::flush() {
  // Lines are never buffered; taking the mutex waits for a line being written.
  std::lock_guard lock(log_file_slot().mutex);
}

void install_logger() {
  static std::once_flag once;
  std::call_once(once, [] {
    static FileLogger* const logger = new FileLogger;
    if (set_logger(logger)) set_max_level(LevelFilter::kInfo);
  });
}

std::optional<std::string> open_log_file(std::string_view path) {
  UniqueFd opened;
  if (!path.empty()) {
    if (path.find('\0') != std::string_view::npos) return os_error_text(EINVAL);
    const std::string c_path(path);
    // Opened before the old file is closed, outside the mutex; the old file stays in use
    // when this fails.
    opened.reset(::open(c_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
    if (!opened.valid()) return os_error_text(errno);
  }
  install_logger();
  UniqueFd previous;
  {
    LogFileSlot& slot = log_file_slot();
    std::lock_guard lock(slot.mutex);
    previous = std::exchange(slot.file, std::move(opened));
  }
  return std::nullopt;
}

}  // namespace tarvelin
