// The crawl's one text processor, shared by its page analyses: a processor reuses its buffers,
// so one analysis at a time uses it, under the mutex.
#pragma once

#include <mutex>
#include <utility>

#include "quarnel/keywords/text_processor.h"

namespace tarvelin::keywords {

class SharedTextProcessor {
 public:
  // Runs use(processor) with the mutex held and returns what it returns.
  template <typename Use>
  decltype(auto) use(Use&& use_processor) {
    std::lock_guard lock(mutex_);
    return std::forward<Use>(use_processor)(processor_);
  }

 private:
  std::mutex mutex_;
  TextProcessor processor_;
};

}  // namespace tarvelin::keywords
