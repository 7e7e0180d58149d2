/*
 * Both tests read their results after the pool's scope closes, so they rely on the destructor
 * finishing every submitted job before it returns.
 */
#include "quarnel/crawler/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace tarvelin::crawler {
namespace {

TEST(WorkerPoolTest, RunsEveryJobOnAtMostItsThreadsBeforeItIsGone) {
  std::mutex mutex;
  std::set<std::thread::id> threads;
  std::atomic<int> ran = 0;
  {
    WorkerPool pool(2);
    for (int i = 0; i < 50; ++i) {
      pool.submit([&] {
        {
          std::lock_guard lock(mutex);
          threads.insert(std::this_thread::get_id());
        }
        ++ran;
      });
    }
  }
  EXPECT_EQ(ran.load(), 50);
  EXPECT_LE(threads.size(), 2u);
  // The submitting thread is still alive, so its id cannot match a worker's by reuse.
  EXPECT_FALSE(threads.contains(std::this_thread::get_id()));
}

TEST(WorkerPoolTest, AJobThatThrowsDoesNotStopThePool) {
  std::atomic<int> ran = 0;
  {
    WorkerPool pool(0);  // counts as one thread
    pool.submit([] { throw std::runtime_error("job failed"); });
    // Queued behind the throwing job on the single thread, so it runs only if that thread survives
    // the exception.
    pool.submit([&] { ++ran; });
  }
  EXPECT_EQ(ran.load(), 1);
}

}  // namespace
}  // namespace tarvelin::crawler
