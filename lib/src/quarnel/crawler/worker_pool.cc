#include "quarnel/crawler/worker_pool.h"

#include <algorithm>
#include <utility>

namespace tarvelin::crawler {

WorkerPool::WorkerPool(std::size_t max_threads, base::ThreadStarter start)
    : max_threads_(std::max<std::size_t>(max_threads, 1)), start_(std::move(start)) {}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

int WorkerPool::submit(std::function<void()> job) {
  std::unique_lock lock(mutex_);
  jobs_.push_back(std::move(job));
  if (jobs_.size() > idle_ && threads_.size() < max_threads_) {
    base::StartedThread started = start_([this] { work(); });
    if (started.error == 0) {
      threads_.push_back(std::move(started.thread));
    } else if (threads_.empty()) {
      // The threads already running take the job in turn; without any, nothing would.
      jobs_.pop_back();
      return started.error;
    }
  }
  lock.unlock();
  wake_.notify_one();
  return 0;
}

void WorkerPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    --idle_;
    if (jobs_.empty()) return;  // stopping, and nothing left to run
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    try {
      job();
    } catch (...) {
      // A job reports its own failures; the pool must not end the process over one.
    }
    job = nullptr;  // release what the job held before waiting again
    lock.lock();
  }
}

}  // namespace tarvelin::crawler
