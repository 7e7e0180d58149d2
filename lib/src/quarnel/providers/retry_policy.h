// The back-off of a provider request: the policy, the jittered delay of each wait and the
// growth of the interval, and the clock, sleep and random source a retrying send runs on.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace tarvelin {

// Durations are held in nanoseconds: the policy's whole seconds and nanoseconds, exactly.
struct RetryPolicy {
  // The time budget, counted from the start of the send.
  std::chrono::nanoseconds max_elapsed_time = std::chrono::seconds(300);
  double randomization_factor = 0.5;
  // Growth of the interval after each wait.
  double multiplier = 1.5;
  // The interval before the first wait.
  std::chrono::nanoseconds current_interval = std::chrono::milliseconds(500);
  std::chrono::nanoseconds max_interval = std::chrono::seconds(60);
};

// What a retrying send reads the time from, waits with and draws its jitter from. Crawls use
// real(); tests substitute a fake clock whose sleep only moves the clock.
struct RetryTiming {
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<void(std::chrono::nanoseconds)> sleep;
  // 64 uniformly distributed bits per call.
  std::function<std::uint64_t()> random_bits;

  // The monotonic clock, a sleep of the calling thread, and OpenSSL's generator (no fixed
  // seed, safe from any thread).
  static RetryTiming real();
};

// `interval` × (1 − f + 2 × f × r), rounded to the nearest nanosecond, where f is `factor`
// clamped to [0, 1] and r = (bits >> 11) × 2^-53 is drawn from `random_bits`; with f = 0 the
// interval is returned unchanged and nothing is drawn.
std::chrono::nanoseconds jittered_interval(std::chrono::nanoseconds interval, double factor,
                                           const std::function<std::uint64_t()>& random_bits);
// The same, drawing from the process's random source.
std::chrono::nanoseconds jittered_interval(std::chrono::nanoseconds interval, double factor);

// The interval after a wait: `interval` × `multiplier`, computed in seconds as a 64-bit float
// and rounded to the nearest nanosecond, at most `max_interval` (and never negative).
std::chrono::nanoseconds grown_interval(std::chrono::nanoseconds interval, double multiplier,
                                        std::chrono::nanoseconds max_interval);

}  // namespace tarvelin
