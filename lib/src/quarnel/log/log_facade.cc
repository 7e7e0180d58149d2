/*
 * Keeps the process's logger pointer and maximum level in two independent atomics and passes
 * records through them. log_record tests the level before it loads the pointer, then calls the
 * logger on the writing thread.
 */
#include "quarnel/log/log_facade.h"

#include <atomic>

namespace tarvelin {
namespace {

// Both are written once and read at every log call, so they are plain atomics, not locked.
std::atomic<Logger*> g_logger{nullptr};
std::atomic<LevelFilter> g_max_level{LevelFilter::kOff};

}  // namespace

std::string_view level_word(LogLevel level) noexcept {
  switch (level) {
    case LogLevel::kError:
      return "ERROR";
    case LogLevel::kWarn:
      return "WARN";
    case LogLevel::kInfo:
      return "INFO";
    case LogLevel::kDebug:
      return "DEBUG";
    case LogLevel::kTrace:
      return "TRACE";
  }
  return "";
}

bool set_logger(Logger* logger) noexcept {
  Logger* expected = nullptr;
  // The exchange succeeds only while the pointer is still null. Its release half pairs with the
  // acquire load in log_record, so a thread that sees the logger also sees it constructed.
  return g_logger.compare_exchange_strong(expected, logger, std::memory_order_acq_rel);
}

LevelFilter max_level() noexcept { return g_max_level.load(std::memory_order_relaxed); }

void set_max_level(LevelFilter filter) noexcept {
  g_max_level.store(filter, std::memory_order_relaxed);
}

bool log_enabled(LogLevel level) noexcept { return level_admits(max_level(), level); }

void log_record(LogLevel level, std::string_view target, std::string_view message) {
  if (!log_enabled(level)) return;
  Logger* logger = g_logger.load(std::memory_order_acquire);
  if (logger == nullptr) return;
  logger->log(LogRecord{level, target, message});
}

}  // namespace tarvelin
