/*
 * Splits a delay given as a double into whole seconds and nanoseconds, and turns it into a capped
 * chrono duration.
 */
#include <cmath>
#include <limits>

#include "quarnel/crawler/robots_rules.h"

namespace tarvelin::crawler {

RobotsDelay RobotsDelay::from_seconds(double seconds) {
  constexpr double kTooLarge = 18446744073709551616.0;  // 2^64
  constexpr RobotsDelay kLargest{std::numeric_limits<std::uint64_t>::max(), 999'999'999};
  // Written as a negation so that NaN, which fails every comparison, is caught along with negative
  // values.
  if (!(seconds >= 0.0)) return {};
  if (seconds >= kTooLarge) return kLargest;
  const double whole = std::floor(seconds);
  // The fraction of a double is exact; only the scaling to nanoseconds rounds.
  const double nanos = std::nearbyint((seconds - whole) * 1e9);
  RobotsDelay delay{static_cast<std::uint64_t>(whole), static_cast<std::uint32_t>(nanos)};
  // Rounding can fill a whole second: 1.9999999999 gives 1 s and 1,000,000,000 ns, which becomes 2
  // s and 0 ns.
  if (delay.nanos >= 1'000'000'000) {
    if (delay.seconds == kLargest.seconds) return kLargest;
    ++delay.seconds;
    delay.nanos = 0;
  }
  return delay;
}

std::chrono::nanoseconds RobotsDelay::capped_at(std::chrono::seconds max) const {
  const auto max_seconds = static_cast<std::uint64_t>(max.count());
  // Testing before the cast keeps huge counts out of the signed type.
  if (seconds >= max_seconds) return max;
  return std::chrono::seconds(static_cast<std::int64_t>(seconds)) + std::chrono::nanoseconds(nanos);
}

}  // namespace tarvelin::crawler
