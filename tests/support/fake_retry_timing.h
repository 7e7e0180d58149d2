// A clock for retrying sends that only the test moves: sleeping advances it, and every draw of
// the jitter source is the middle of the range, so no test waits for a real back-off.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "quarnel/providers/retry_policy.h"

namespace tarvelin::testing {

class FakeRetryTiming {
 public:
  RetryTiming timing() {
    return RetryTiming{
        .now = [this] { return std::chrono::steady_clock::time_point(elapsed()); },
        .sleep =
            [this](std::chrono::nanoseconds delay) {
              now_ += delay.count();
              ++sleeps_;
            },
        .random_bits = [] { return std::uint64_t{1} << 63; },
    };
  }
  std::chrono::nanoseconds elapsed() const { return std::chrono::nanoseconds(now_.load()); }
  int sleeps() const { return sleeps_.load(); }

 private:
  std::atomic<std::int64_t> now_{0};
  std::atomic<int> sleeps_{0};
};

}  // namespace tarvelin::testing
