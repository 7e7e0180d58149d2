/*
 * Takes threads in bursts until the system refuses one. The loop in run() starts threads that wait
 * on one condition variable, holds them, releases and joins them, then pauses; stop() wakes the
 * loop and the held threads through the same variable. The flags and the count are guarded by one
 * mutex.
 */
#include "support/thread_grab.h"

#include <system_error>
#include <vector>

namespace tarvelin::testing {
namespace {

// A bound on one burst, where nothing caps the threads.
constexpr std::size_t kMostHeld = 4096;

}  // namespace

ThreadGrab::ThreadGrab(std::chrono::milliseconds hold, std::chrono::milliseconds pause)
    : thread_([this, hold, pause] { run(hold, pause); }) {}

ThreadGrab::~ThreadGrab() { stop(); }

void ThreadGrab::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

std::size_t ThreadGrab::grabs() const {
  std::lock_guard lock(mutex_);
  return grabs_;
}

bool ThreadGrab::pause(std::chrono::milliseconds span) {
  std::unique_lock lock(mutex_);
  return !changed_.wait_for(lock, span, [this] { return stopping_; });
}

void ThreadGrab::run(std::chrono::milliseconds hold, std::chrono::milliseconds pause_for) {
  for (;;) {
    std::vector<std::thread> held;
    bool refused = false;
    {
      std::lock_guard lock(mutex_);
      // Cleared before the burst starts, or its threads would see the last release and end at
      // once.
      releasing_ = false;
    }
    while (!refused && held.size() < kMostHeld) {
      try {
        held.emplace_back([this] {
          std::unique_lock lock(mutex_);
          changed_.wait(lock, [this] { return releasing_ || stopping_; });
        });
      } catch (const std::system_error&) {
        refused = true;
      }
    }
    // A burst that ends at kMostHeld without a refusal is not counted.
    if (refused) {
      std::lock_guard lock(mutex_);
      ++grabs_;
    }
    const bool going_on = pause(hold);
    {
      std::lock_guard lock(mutex_);
      releasing_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : held) thread.join();
    if (!going_on || !pause(pause_for)) return;
  }
}

}  // namespace tarvelin::testing
