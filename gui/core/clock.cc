/*
 * Formats a clock's time as local time through one shared helper, so both text forms follow
 * whichever Clock is passed in.
 */
#include "core/clock.h"

namespace tarvelin::gui {

namespace {

std::string FormatLocal(const Clock& clock, const char* format) {
  const std::time_t time = clock.now();
  std::tm local{};
  localtime_r(&time, &local);
  // Room for the longer form, 19 characters and the terminator; strftime returns 0 for a text that
  // does not fit.
  char text[32];
  const size_t length = std::strftime(text, sizeof text, format, &local);
  return std::string(text, length);
}

}  // namespace

std::time_t SystemClock::now() const { return std::time(nullptr); }

std::string NowLocalIso(const Clock& clock) { return FormatLocal(clock, "%Y-%m-%dT%H:%M:%S"); }

std::string LocalTimeSuffix(const Clock& clock) { return FormatLocal(clock, "%Y%m%d-%H%M%S"); }

}  // namespace tarvelin::gui
