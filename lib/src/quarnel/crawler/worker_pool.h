// The worker threads of one URL loop. Threads start on demand, up to a maximum, and every one
// is joined when the pool is destroyed, so no thread outlives the loop that owns the pool.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "base/thread_start.h"

namespace tarvelin::crawler {

class WorkerPool {
 public:
  // At most `max_threads` threads (at least one) ever run, each started by `start`.
  explicit WorkerPool(std::size_t max_threads, base::ThreadStarter start = base::start_thread);
  // Runs the jobs already submitted to their end, then joins every thread.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues `job`, starting a thread when none is free and the maximum allows one, and returns 0.
  // Jobs run in submission order. A job reports its outcome itself; an exception that escapes one
  // is dropped. A thread that cannot start leaves the job to those that run; with none running,
  // the job is not queued, and the errno that kept the thread from starting is returned.
  int submit(std::function<void()> job);

 private:
  void work();

  const std::size_t max_threads_;
  const base::ThreadStarter start_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace tarvelin::crawler
