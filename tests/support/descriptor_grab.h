// A host program's thread that takes the process's free descriptors on a schedule and gives
// them back, as a host that opens files or sockets of its own beside a crawl does: once (for a
// while, or until it is stopped), or in bursts. While it holds them it needs no descriptor
// itself: it waits on a condition variable, which a futex serves.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/unique_fd.h"

namespace tarvelin::testing {

// One grab: after `start_after`, all but `left_free` of the free descriptors, held for
// `hold_for`, or until the grab is stopped when none is given. With `keep_taking`, what comes
// free meanwhile beyond `left_free` is taken too, every few milliseconds, as by a host that
// goes on opening: what the crawl closes of its own does not give it room.
struct GrabOnce {
  std::chrono::milliseconds start_after{0};
  std::size_t left_free = 0;
  std::optional<std::chrono::milliseconds> hold_for{};
  bool keep_taking = false;
};

// Grabs one after another until stopped, from `start_after` on: each leaves `least_left_free`
// to `most_left_free` free, and each hold and each pause between two lasts `shortest` to
// `longest`, or each pause `pause` when given; `seed` fixes the whole sequence.
struct GrabBursts {
  std::uint32_t seed = 1;
  std::size_t least_left_free = 0;
  std::size_t most_left_free = 4;
  std::chrono::milliseconds shortest{20};
  std::chrono::milliseconds longest{200};
  std::chrono::milliseconds start_after{0};
  std::optional<std::chrono::milliseconds> pause{};
};

class DescriptorGrab {
 public:
  // A grab that starts at once has taken its descriptors when the constructor returns.
  explicit DescriptorGrab(const GrabOnce& once);
  explicit DescriptorGrab(const GrabBursts& bursts);
  // Stops.
  ~DescriptorGrab();
  DescriptorGrab(const DescriptorGrab&) = delete;
  DescriptorGrab& operator=(const DescriptorGrab&) = delete;

  // Gives back what is held and joins the thread. Idempotent; one thread at a time.
  void stop();
  // How many times descriptors were taken so far.
  std::size_t grabs() const;

 private:
  void run_once(const GrabOnce& once);
  void run_bursts(const GrabBursts& bursts);
  // Sleeps for `span` unless stopped first; false when stopped.
  bool pause(std::chrono::milliseconds span);
  void take(std::size_t left_free);
  void take_more(std::size_t left_free);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  std::size_t grabs_ = 0;
  // Touched by the thread alone.
  std::vector<base::UniqueFd> held_;
  std::thread thread_;
};

}  // namespace tarvelin::testing
