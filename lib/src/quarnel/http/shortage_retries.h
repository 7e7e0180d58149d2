// The tries again of one request (or one check) that failed for want of descriptors: each waits
// in the budget's line until there is room, and they are bounded in number as well as each in
// time, so that a request that keeps meeting a shortage ends even where the process keeps finding
// room between its tries.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "quarnel/http/descriptor_budget.h"

namespace tarvelin::http {

class ShortageRetries {
 public:
  // `longest`: the longest a wait lasts while nothing of the process finds room. The tries are as
  // many as the pause before each allows within it, so that one whose failure room does not
  // explain ends about as soon as a lasting shortage does.
  ShortageRetries(DescriptorBudget& budget, std::chrono::milliseconds longest)
      : budget_(budget),
        longest_(longest),
        left_(std::max<std::int64_t>(longest / DescriptorBudget::kRetryPause, 1)) {}

  // Called after a failure for want of `count` descriptors, for `shortage` (EMFILE or ENFILE):
  // waits in line until they could be opened at once, and returns 0 then, to try again. Else
  // returns the shortage, which the budget counts as one that outlasted its wait: the wait ended
  // in vain, or the tries are spent.
  int wait_for_room(std::size_t count, int shortage) {
    served_ = false;
    if (left_ == 0) return budget_.give_up(count, shortage);
    --left_;
    const int error = budget_.await_room(count, longest_);
    served_ = error == 0;
    return error;
  }

  // Whether the last wait ended with room: what comes next may take it before others in line.
  bool served() const noexcept { return served_; }

 private:
  DescriptorBudget& budget_;
  std::chrono::milliseconds longest_;
  std::int64_t left_;
  bool served_ = false;
};

}  // namespace tarvelin::http
