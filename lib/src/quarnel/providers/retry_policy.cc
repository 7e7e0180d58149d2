/*
 * Works out the waits of a retrying send: one function spreads an interval at random around its
 * value, another grows it for the next round. Both calculate in floating-point seconds and return
 * to nanoseconds through one conversion that keeps the result between zero and a ceiling.
 */
#include "quarnel/providers/retry_policy.h"

#include <cmath>
#include <thread>

#include "base/random.h"

namespace tarvelin {
namespace {

constexpr double kNanosPerSecond = 1e9;

double seconds_of(std::chrono::nanoseconds duration) {
  return static_cast<double>(duration.count()) / kNanosPerSecond;
}

// A non-negative number of seconds as a duration, rounded to the nearest nanosecond; values
// beyond `ceiling` (and NaN) give `ceiling`.
std::chrono::nanoseconds duration_of(double seconds, std::chrono::nanoseconds ceiling) {
  const double nanos = std::round(seconds * kNanosPerSecond);
  // Written as a negation so that NaN, which fails the comparison, leaves here too; what passes is
  // below a 64-bit count, so the cast further down cannot overflow.
  if (!(nanos < static_cast<double>(ceiling.count()))) return ceiling;
  if (nanos <= 0) return std::chrono::nanoseconds(0);
  return std::chrono::nanoseconds(static_cast<std::int64_t>(nanos));
}

}  // namespace

RetryTiming RetryTiming::real() {
  return RetryTiming{
      .now = [] { return std::chrono::steady_clock::now(); },
      .sleep = [](std::chrono::nanoseconds delay) { std::this_thread::sleep_for(delay); },
      .random_bits = [] { return base::random_u64(); },
  };
}

std::chrono::nanoseconds jittered_interval(std::chrono::nanoseconds interval, double factor,
                                           const std::function<std::uint64_t()>& random_bits) {
  // NaN counts as 0, like any factor below the range.
  if (!(factor > 0)) return interval;
  if (factor > 1) factor = 1;
  const double r = static_cast<double>(random_bits() >> 11) * 0x1p-53;
  // With 500 ms and a factor of 0.5, r = 0 gives 250 ms and r = 0.5 gives 500 ms; r stays below 1,
  // so 750 ms is the upper edge.
  return duration_of(seconds_of(interval) * (1 - factor + 2 * factor * r),
                     std::chrono::nanoseconds::max());
}

std::chrono::nanoseconds jittered_interval(std::chrono::nanoseconds interval, double factor) {
  return jittered_interval(interval, factor, [] { return base::random_u64(); });
}

std::chrono::nanoseconds grown_interval(std::chrono::nanoseconds interval, double multiplier,
                                        std::chrono::nanoseconds max_interval) {
  return duration_of(seconds_of(interval) * multiplier, max_interval);
}

}  // namespace tarvelin
