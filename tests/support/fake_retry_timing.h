// A clock for retrying sends that only the test moves: sleeping advances it and is recorded,
// and the jitter source draws the middle of its range unless a test sets another draw, so no
// test waits for a real back-off.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

#include "quarnel/providers/retry_policy.h"

namespace tarvelin::testing {

// The draw that puts the jitter factor at 0.5: the wait is the interval itself.
inline constexpr std::uint64_t kMiddleDraw = std::uint64_t{1} << 63;

class FakeRetryTiming {
 public:
  RetryTiming timing() {
    return RetryTiming{
        .now = [this] { return std::chrono::steady_clock::time_point(elapsed()); },
        .sleep =
            [this](std::chrono::nanoseconds delay) {
              std::lock_guard lock(mutex_);
              sleeps_.push_back(delay);
              now_ += delay.count();
            },
        .random_bits = [this] { return draw_.load(); },
    };
  }
  std::chrono::nanoseconds elapsed() const { return std::chrono::nanoseconds(now_.load()); }
  void advance(std::chrono::nanoseconds by) { now_ += by.count(); }
  void set_draw(std::uint64_t bits) { draw_ = bits; }
  std::vector<std::chrono::nanoseconds> sleeps() const {
    std::lock_guard lock(mutex_);
    return sleeps_;
  }

 private:
  std::atomic<std::int64_t> now_{0};
  std::atomic<std::uint64_t> draw_{kMiddleDraw};
  mutable std::mutex mutex_;
  std::vector<std::chrono::nanoseconds> sleeps_;
};

}  // namespace tarvelin::testing
