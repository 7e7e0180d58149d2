// Levels of log records and the facade's maximum level.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarvelin {

// From most to least severe. The numeric order is what the maximum level compares against.
enum class LogLevel : std::uint8_t { kError = 1, kWarn = 2, kInfo = 3, kDebug = 4, kTrace = 5 };

// The facade's maximum level: kOff admits nothing, any other value admits its own level and
// every more severe one.
enum class LevelFilter : std::uint8_t {
  kOff = 0,
  kError = 1,
  kWarn = 2,
  kInfo = 3,
  kDebug = 4,
  kTrace = 5
};

constexpr bool level_admits(LevelFilter filter, LogLevel level) noexcept {
  return static_cast<std::uint8_t>(level) <= static_cast<std::uint8_t>(filter);
}

// The word written in the log file: "ERROR", "WARN", "INFO", "DEBUG", "TRACE".
std::string_view level_word(LogLevel level) noexcept;

}  // namespace tarvelin
