/*
 * Checks the clock helpers: UTC time stamps with a fraction of varying width, their order as text,
 * readings of the current time, and local time under the process's TZ variable. at() builds the
 * instants from seconds and nanoseconds since the epoch, negative ones included.
 */
#include "base/time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "base/env.h"

namespace tarvelin::base {
namespace {

using std::chrono::system_clock;

// The parts are added before the cast to the clock's own tick, so a negative nanosecond count
// borrows from the seconds: at(0, -1) is the last instant of 1969.
system_clock::time_point at(std::int64_t seconds, std::int64_t nanoseconds = 0) {
  return system_clock::time_point(std::chrono::duration_cast<system_clock::duration>(
      std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanoseconds)));
}

struct Rfc3339Case {
  const char* name;
  std::int64_t seconds;
  std::int64_t nanoseconds;
  const char* text;
};

class Rfc3339Table : public ::testing::TestWithParam<Rfc3339Case> {};

TEST_P(Rfc3339Table, Formats) {
  const Rfc3339Case& c = GetParam();
  EXPECT_EQ(format_rfc3339_utc(at(c.seconds, c.nanoseconds)), c.text);
}

// The fraction takes 0, 3, 6 or 9 digits, the fewest that lose nothing: 250,000 ns needs six
// (.000250), 500 ns needs nine, and 100,000,000 ns is written .100.
INSTANTIATE_TEST_SUITE_P(
    Cases, Rfc3339Table,
    ::testing::Values(
        Rfc3339Case{"epoch", 0, 0, "1970-01-01T00:00:00+00:00"},
        Rfc3339Case{"leap_day_millis", 1709210096, 789'000'000, "2024-02-29T12:34:56.789+00:00"},
        Rfc3339Case{"century_leap_day_keeps_zeros", 951868799, 100'000'000,
                    "2000-02-29T23:59:59.100+00:00"},
        Rfc3339Case{"micros", 1'000'000'000, 1'000, "2001-09-09T01:46:40.000001+00:00"},
        Rfc3339Case{"micros_not_millis", 1709210096, 250'000, "2024-02-29T12:34:56.000250+00:00"},
        Rfc3339Case{"nanos", 1709210096, 500, "2024-02-29T12:34:56.000000500+00:00"},
        Rfc3339Case{"after_2038", 2147483648, 123'456'789, "2038-01-19T03:14:08.123456789+00:00"},
        Rfc3339Case{"century_not_leap_2100", 4107542400, 0, "2100-03-01T00:00:00+00:00"},
        Rfc3339Case{"before_epoch_millis", -1, 999'000'000, "1969-12-31T23:59:59.999+00:00"},
        Rfc3339Case{"before_epoch_nanos", 0, -1, "1969-12-31T23:59:59.999999999+00:00"},
        Rfc3339Case{"century_not_leap_1900", -2203891200, 1,
                    "1900-03-01T00:00:00.000000001+00:00"}),
    [](const auto& info) { return std::string(info.param.name); });

// Stored time stamps are compared as text, so the text order must be the time order whatever
// fraction width each one has.
TEST(Rfc3339, TextsSortInTimeOrder) {
  std::mt19937_64 generator(20240229);
  // The range runs from the 1870s to the 2120s, so years keep four digits and both sides of the
  // epoch are covered.
  std::uniform_int_distribution<std::int64_t> seconds(-3'000'000'000, 5'000'000'000);
  std::uniform_int_distribution<std::int64_t> nanos(0, 999'999'999);
  std::vector<system_clock::time_point> points;
  for (int i = 0; i < 3000; ++i) {
    const std::int64_t base = seconds(generator) % 50;  // many points share a second
    std::int64_t fraction = nanos(generator);
    // Cuts the fraction to nothing, milliseconds or microseconds, or leaves nanoseconds, so the
    // four widths mix.
    switch (i % 4) {
      case 0:
        fraction = 0;
        break;
      case 1:
        fraction -= fraction % 1'000'000;
        break;
      case 2:
        fraction -= fraction % 1'000;
        break;
      default:
        break;
    }
    points.push_back(at(i % 2 == 0 ? base : seconds(generator), fraction));
  }
  // Neighbours around each change of width: 999,999 ns needs nine digits, the next value just
  // three.
  for (std::int64_t n : {0, 1, 999, 1'000, 1'001, 999'999, 1'000'000, 1'000'001, 1'001'000,
                         100'000'000, 100'000'001, 999'999'999}) {
    points.push_back(at(-1, n));
    points.push_back(at(0, n));
  }
  std::sort(points.begin(), points.end());
  // Equal instants give equal texts, which would fail the strict comparison below.
  points.erase(std::unique(points.begin(), points.end()), points.end());
  // Mixed widths sort rightly because "+" comes before "." and "." before the digits in ASCII:
  // "00+00:00" precedes "00.001+00:00".
  for (std::size_t i = 1; i < points.size(); ++i) {
    const std::string earlier = format_rfc3339_utc(points[i - 1]);
    const std::string later = format_rfc3339_utc(points[i]);
    ASSERT_LT(earlier, later);
  }
}

TEST(Rfc3339, NowLiesBetweenTwoReadingsOfTheClock) {
  // Flooring keeps this a lower bound for a reading in whole seconds.
  const auto before = std::chrono::floor<std::chrono::seconds>(system_clock::now());
  const std::string now = now_rfc3339_utc();
  const std::int64_t seconds = unix_seconds_now();
  const auto after = system_clock::now();
  EXPECT_LE(format_rfc3339_utc(before), now);
  EXPECT_LE(now, format_rfc3339_utc(after));
  EXPECT_GE(seconds, before.time_since_epoch() / std::chrono::seconds(1));
  EXPECT_LE(seconds, std::chrono::floor<std::chrono::seconds>(after).time_since_epoch() /
                         std::chrono::seconds(1));
}

// TZ belongs to the whole process, so it is put back after each test, or removed if it had no
// value before.
class LocalTime : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = env_get("TZ"); }
  void TearDown() override { saved_ ? env_set("TZ", *saved_) : env_remove("TZ"); }

 private:
  std::optional<std::string> saved_;
};

TEST_F(LocalTime, FollowsTheProcessTimeZone) {
  ASSERT_TRUE(env_set("TZ", "UTC0"));
  EXPECT_EQ(format_local_time(at(1709210096, 789'000'000)), "2024-02-29 12:34:56");
  EXPECT_EQ(format_local_time(at(0, -1)), "1969-12-31 23:59:59");
  // POSIX counts the offset westward, so -5:30 lies east of UTC and 12:34:56 becomes 18:04:56.
  ASSERT_TRUE(env_set("TZ", "<+0530>-5:30"));
  EXPECT_EQ(format_local_time(at(1709210096)), "2024-02-29 18:04:56");
  EXPECT_EQ(format_local_time(at(2147483648)), "2038-01-19 08:44:08");
}

}  // namespace
}  // namespace tarvelin::base
