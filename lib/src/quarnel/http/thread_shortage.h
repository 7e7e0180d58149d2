// Threads that could not start: a name lookup's, or a crawl's first worker. Such a failure says
// nothing of what the thread was for, and is no shortage of descriptors: it is tried again after
// a pause, as often as the pause allows within the longest wait (ThreadRetries), so that a cap on
// threads that refuses now and then loses nothing. A shortage of threads that outlasts that wait
// is counted, as a shortage of descriptors is (ShortageWatch sees both): it ends every other wait
// for a thread at once, and the waits after it give up at once, until a crawl begins. The first
// wait of a shortage is said in the log, once a crawl.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace tarvelin::http {

class ThreadShortage {
 public:
  // The threads a process may start are the process's (or its user's): one record per process.
  static ThreadShortage& process();

  // Called after a thread could not start for `error` (errno): pauses for the retry pause and
  // returns 0, to try again, unless a shortage of threads has outlasted its wait, before or
  // during the pause; then returns its error. `longest` is what the caller's waits may last in
  // all, said with the first wait of a shortage.
  int await_start(int error, std::chrono::milliseconds longest);
  // What could not start a thread has tried again as often as it may: counts a shortage that
  // outlasted its wait, ends every other wait at once, and returns `error`.
  int give_up(int error);
  // A crawl begins: a shortage that outlasted its wait before it no longer ends the waits that
  // come, and its first wait is said.
  void begin_afresh();

  // The shortages of threads that outlasted their wait since the process started.
  std::uint64_t shortages() const noexcept { return shortages_.load(); }
  // The error of the last of them; 0 before any.
  int last_error() const noexcept { return last_error_.load(); }

 private:
  ThreadShortage() = default;

  std::mutex mutex_;
  std::condition_variable gave_up_;
  // Set when a shortage outlasted its wait, cleared when a crawl begins.
  bool stranded_ = false;
  // Set when the first wait of a shortage is said, cleared when a crawl begins.
  bool wait_said_ = false;
  std::atomic<std::uint64_t> shortages_{0};
  std::atomic<int> last_error_{0};
};

// The tries again of one request (or of one start of a crawl's worker) whose thread could not
// start: as many as the pause before each allows within `longest`, so that a lasting shortage of
// threads ends them about `longest` after the first failure.
class ThreadRetries {
 public:
  explicit ThreadRetries(std::chrono::milliseconds longest);

  // After a thread could not start for `error`: 0 when it may be tried again, once the pause has
  // passed; else the error, the shortage having outlasted its wait.
  int wait_to_start(int error);

 private:
  std::chrono::milliseconds longest_;
  std::int64_t left_;
};

}  // namespace tarvelin::http
