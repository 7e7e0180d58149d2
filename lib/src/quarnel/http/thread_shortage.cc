#include "quarnel/http/thread_shortage.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "quarnel/http/descriptor_budget.h"
#include "quarnel/i18n/keyed_log.h"

namespace tarvelin::http {

ThreadShortage& ThreadShortage::process() {
  // Never destroyed: a request may end during the process's exit.
  static ThreadShortage* const shortage = new ThreadShortage();
  return *shortage;
}

int ThreadShortage::await_start(int error, std::chrono::milliseconds longest) {
  std::unique_lock lock(mutex_);
  if (stranded_) return last_error_.load();
  if (!wait_said_) {
    wait_said_ = true;
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(longest);
    // The host's callback may take its time; nothing waits on the record meanwhile.
    lock.unlock();
    log_warn_with("log.thread_shortage_wait",
                  {{"reason", std::strerror(error)}, {"seconds", std::to_string(seconds.count())}});
    lock.lock();
  }
  // Starting a thread costs no wait of its own: the pause keeps a lasting refusal from being
  // tried again as fast as it fails.
  if (gave_up_.wait_for(lock, DescriptorBudget::kRetryPause, [this] { return stranded_; })) {
    return last_error_.load();
  }
  return 0;
}

int ThreadShortage::give_up(int error) {
  {
    std::lock_guard lock(mutex_);
    stranded_ = true;
    last_error_ = error;
    ++shortages_;
  }
  gave_up_.notify_all();
  return error;
}

void ThreadShortage::begin_afresh() {
  std::lock_guard lock(mutex_);
  stranded_ = false;
  wait_said_ = false;
}

ThreadRetries::ThreadRetries(std::chrono::milliseconds longest)
    : longest_(longest),
      left_(std::max<std::int64_t>(longest / DescriptorBudget::kRetryPause, 1)) {}

int ThreadRetries::wait_to_start(int error) {
  if (left_ == 0) return ThreadShortage::process().give_up(error);
  --left_;
  return ThreadShortage::process().await_start(error, longest_);
}

}  // namespace tarvelin::http
