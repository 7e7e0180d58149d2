/*
 * Runs one thread that takes descriptors and gives them back, with its waits on a condition
 * variable so that stop() can cut them short. run_once and run_bursts set the schedule, take fills
 * held_ and counts the grab, and clearing held_ closes what was taken. The mutex guards the stop
 * flag and the count; held_ needs no lock, as it belongs to the thread.
 */
#include "support/descriptor_grab.h"

#include <algorithm>
#include <random>

#include "support/held_descriptors.h"

namespace tarvelin::testing {
namespace {

// How often a grab that keeps taking looks for descriptors come free.
constexpr std::chrono::milliseconds kLookAgainEvery{2};

}  // namespace

DescriptorGrab::DescriptorGrab(const GrabOnce& once) : thread_([this, once] { run_once(once); }) {
  if (once.start_after.count() == 0) {
    // No one can call stop() before the constructor returns, so the thread goes on to take(),
    // which ends this wait.
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return grabs_ > 0; });
  }
}

DescriptorGrab::DescriptorGrab(const GrabBursts& bursts)
    : thread_([this, bursts] { run_bursts(bursts); }) {}

DescriptorGrab::~DescriptorGrab() { stop(); }

void DescriptorGrab::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

std::size_t DescriptorGrab::grabs() const {
  std::lock_guard lock(mutex_);
  return grabs_;
}

void DescriptorGrab::run_once(const GrabOnce& once) {
  if (pause(once.start_after)) {
    take(once.left_free);
    using Clock = std::chrono::steady_clock;
    const std::optional<Clock::time_point> end =
        once.hold_for ? std::optional(Clock::now() + *once.hold_for) : std::nullopt;
    while (!end || Clock::now() < *end) {
      // Rounded up, since 0.4 ms left would otherwise become a wait of 0 and the loop would spin
      // until the end.
      const auto left =
          end ? std::chrono::ceil<std::chrono::milliseconds>(*end - Clock::now()) : kLookAgainEvery;
      if (!pause(std::min(kLookAgainEvery, left))) break;
      if (once.keep_taking) take_more(once.left_free);
    }
  }
  held_.clear();
}

void DescriptorGrab::run_bursts(const GrabBursts& bursts) {
  std::mt19937 random(bursts.seed);
  const auto span = [&] {
    // Both ends count: 20 to 200 gives a range of 181, and so waits from 20 + 0 to 20 + 180.
    // longest must not be below shortest.
    const auto range = static_cast<std::uint32_t>((bursts.longest - bursts.shortest).count() + 1);
    return bursts.shortest + std::chrono::milliseconds(random() % range);
  };
  if (!pause(bursts.start_after)) return;
  do {
    take(bursts.least_left_free + random() % (bursts.most_left_free - bursts.least_left_free + 1));
    const bool held_through = pause(span());
    held_.clear();
    if (!held_through) return;
  } while (pause(bursts.pause ? *bursts.pause : span()));
}

bool DescriptorGrab::pause(std::chrono::milliseconds span) {
  std::unique_lock lock(mutex_);
  return !changed_.wait_for(lock, span, [this] { return stopping_; });
}

void DescriptorGrab::take(std::size_t left_free) {
  held_ = hold_descriptors_leaving(left_free);
  {
    std::lock_guard lock(mutex_);
    ++grabs_;
  }
  changed_.notify_all();
}

void DescriptorGrab::take_more(std::size_t left_free) {
  for (base::UniqueFd& fd : hold_descriptors_leaving(left_free)) held_.push_back(std::move(fd));
}

}  // namespace tarvelin::testing
