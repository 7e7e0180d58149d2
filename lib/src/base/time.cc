#include "base/time.h"

#include <time.h>

#include <cstdio>

#include "base/env.h"

namespace tarvelin::base {
namespace {

using std::chrono::system_clock;

struct CivilTime {
  int year;
  unsigned month, day;
  long hours, minutes, seconds;
};

// Calendar arithmetic on days, so any time point the clock can hold (about 1678 to 2261) has
// its date, whatever the platform's gmtime limits.
CivilTime civil_utc(std::chrono::sys_seconds when) {
  const auto day = std::chrono::floor<std::chrono::days>(when);
  const std::chrono::year_month_day date(day);
  const std::chrono::hh_mm_ss clock(when - day);
  return {static_cast<int>(date.year()),
          static_cast<unsigned>(date.month()),
          static_cast<unsigned>(date.day()),
          static_cast<long>(clock.hours().count()),
          static_cast<long>(clock.minutes().count()),
          static_cast<long>(clock.seconds().count())};
}

// Zeros are dropped only in whole groups of three, so a shorter fraction reads as a prefix of
// any later one in the same second, and the "+" after it sorts below every digit: the texts
// sort in time order.
std::string fraction_text(long nanoseconds) {
  char buffer[24];
  if (nanoseconds == 0) return {};
  if (nanoseconds % 1'000'000 == 0) {
    std::snprintf(buffer, sizeof buffer, ".%03ld", nanoseconds / 1'000'000);
  } else if (nanoseconds % 1'000 == 0) {
    std::snprintf(buffer, sizeof buffer, ".%06ld", nanoseconds / 1'000);
  } else {
    std::snprintf(buffer, sizeof buffer, ".%09ld", nanoseconds);
  }
  return buffer;
}

std::string civil_text(const CivilTime& t, char separator) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u%c%02ld:%02ld:%02ld", t.year, t.month, t.day,
                separator, t.hours, t.minutes, t.seconds);
  return buffer;
}

}  // namespace

std::string format_rfc3339_utc(system_clock::time_point when) {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(when);
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(when - seconds);
  return civil_text(civil_utc(seconds), 'T') +
         fraction_text(static_cast<long>(nanoseconds.count())) + "+00:00";
}

std::string now_rfc3339_utc() { return format_rfc3339_utc(system_clock::now()); }

std::string format_local_time(system_clock::time_point when) {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(when);
  const time_t stamp = static_cast<time_t>(seconds.time_since_epoch().count());
  struct tm fields {};
  bool converted;
  {
    // tzset reads TZ, so it shares the environment lock; calling it each time makes local time
    // follow a TZ the process changed, as localtime does.
    const auto lock = lock_environment();
    tzset();
    converted = localtime_r(&stamp, &fields) != nullptr;
  }
  if (!converted) return civil_text(civil_utc(seconds), ' ');
  char buffer[64];
  const std::size_t length = std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &fields);
  return std::string(buffer, length);
}

std::string now_local_time() { return format_local_time(system_clock::now()); }

std::int64_t unix_seconds_now() {
  return std::chrono::floor<std::chrono::seconds>(system_clock::now()).time_since_epoch().count();
}

}  // namespace tarvelin::base
