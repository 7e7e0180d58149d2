/*
 * Turns a stored timestamp into the text a report shows. report_time hands the text to a
 * fixed-position parser, which checks the fields and separators, takes the offset off to get a UTC
 * instant and leaves the local-time text to the base formatter. Parsing is all or nothing: one
 * failed check yields no instant, and the stored text comes back unchanged.
 */
#include "quarnel/output/report_time.h"

#include <chrono>
#include <optional>

#include "base/time.h"

namespace tarvelin::output {

namespace {

// The digits at [pos, pos + count) as a number, or none.
std::optional<int> digits(std::string_view text, std::size_t pos, std::size_t count) {
  // Checked before the loop indexes the text, so a text that is too short gives no number.
  if (pos + count > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

bool at(std::string_view text, std::size_t pos, char c) {
  return pos < text.size() && text[pos] == c;
}

std::optional<std::chrono::system_clock::time_point> parse_rfc3339(std::string_view text) {
  const auto year = digits(text, 0, 4);
  const auto month = digits(text, 5, 2);
  const auto day = digits(text, 8, 2);
  const auto hour = digits(text, 11, 2);
  const auto minute = digits(text, 14, 2);
  const auto second = digits(text, 17, 2);
  // The digit tests come first, so the dereferences at the end are reached only with values
  // present. Second 60 is let through as a leap second: 23:59:60 sums to 00:00:00 of the next day.
  if (!year || !month || !day || !hour || !minute || !second || !at(text, 4, '-') ||
      !at(text, 7, '-') || !(at(text, 10, 'T') || at(text, 10, 't') || at(text, 10, ' ')) ||
      !at(text, 13, ':') || !at(text, 16, ':') || *hour > 23 || *minute > 59 || *second > 60) {
    return std::nullopt;
  }
  const std::chrono::year_month_day date{std::chrono::year(*year),
                                         std::chrono::month(static_cast<unsigned>(*month)),
                                         std::chrono::day(static_cast<unsigned>(*day))};
  // Refuses dates the calendar lacks, such as month 13 or 2023-02-29.
  if (!date.ok()) return std::nullopt;
  // The length of "YYYY-MM-DDTHH:MM:SS"; what follows varies in length, so it is walked with pos.
  std::size_t pos = 19;
  // The fraction is skipped, not rounded.
  if (at(text, pos, '.')) {
    ++pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
  }
  std::chrono::minutes offset{0};
  if (at(text, pos, 'Z') || at(text, pos, 'z')) {
    ++pos;
  } else if (at(text, pos, '+') || at(text, pos, '-')) {
    const auto hours = digits(text, pos + 1, 2);
    const auto minutes = digits(text, pos + 4, 2);
    if (!hours || !minutes || !at(text, pos + 3, ':')) return std::nullopt;
    offset = std::chrono::hours(*hours) + std::chrono::minutes(*minutes);
    if (text[pos] == '-') offset = -offset;
    pos += 6;
  } else {
    return std::nullopt;
  }
  if (pos != text.size()) return std::nullopt;
  const auto local = std::chrono::sys_days(date) + std::chrono::hours(*hour) +
                     std::chrono::minutes(*minute) + std::chrono::seconds(*second);
  // 12:00:00+02:00 is 10:00:00 UTC, and 12:00:00-05:00 is 17:00:00 UTC.
  return std::chrono::system_clock::time_point(local - offset);
}

}  // namespace

std::string report_time(std::string_view stored) {
  const auto when = parse_rfc3339(stored);
  if (!when) return std::string(stored);
  return base::format_local_time(*when);
}

}  // namespace tarvelin::output
