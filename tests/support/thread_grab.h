// A host program's thread that takes every thread the process may still start, in bursts, as a
// host with threads of its own does beside a crawl under a cap on threads: it starts threads
// until one is refused, holds them for a while, ends them, and pauses, until it is stopped.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

namespace tarvelin::testing {

class ThreadGrab {
 public:
  ThreadGrab(std::chrono::milliseconds hold, std::chrono::milliseconds pause);
  // Stops.
  ~ThreadGrab();
  ThreadGrab(const ThreadGrab&) = delete;
  ThreadGrab& operator=(const ThreadGrab&) = delete;

  // Ends what is held and joins the thread. Idempotent.
  void stop();
  // How many bursts took every thread left: a start was refused before the burst ended.
  std::size_t grabs() const;

 private:
  void run(std::chrono::milliseconds hold, std::chrono::milliseconds pause);
  // Sleeps for `span` unless stopped first; false when stopped.
  bool pause(std::chrono::milliseconds span);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  bool releasing_ = false;
  std::size_t grabs_ = 0;
  std::thread thread_;
};

}  // namespace tarvelin::testing
