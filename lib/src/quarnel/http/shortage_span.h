// Whether the process was short of descriptors at some moment of a call, for a call whose
// failure does not say so itself: a name lookup reports a hosts file or a socket to the name
// server it could not open as "Temporary failure in name resolution" or as a name not found, and
// a shortage that has passed by the time it returns leaves the process with room.
#pragma once

#include <cerrno>
#include <cstdint>

#include "base/descriptor_shortage.h"
#include "quarnel/http/descriptor_budget.h"

namespace tarvelin::http {

// How often in a row a call is tried again at once, with room now, whose failure a shortage may
// explain though what the call reported does not (the span saw one): a failure that comes back
// each time is the call's own.
inline constexpr int kMostUncertainRetries = 2;

// Made right before the call and asked right after it. It tries for one descriptor as it
// begins, so that a shortage nothing else of the process has met yet is seen too.
class ShortageSpan {
 public:
  ShortageSpan() noexcept
      : met_(DescriptorBudget::process().shortages_met()),
        at_start_(DescriptorBudget::process().sockets_waiting() > 0 ? EMFILE
                                                                    : base::shortage_behind(0, 1)) {
  }

  // The shortage (EMFILE or ENFILE) the process met since the span began, as far as it can tell:
  // none was free when it began, something waited for room then or waits now, or something met
  // a shortage in between. 0 when none.
  int shortage() const noexcept {
    if (at_start_ != 0) return at_start_;
    const DescriptorBudget& budget = DescriptorBudget::process();
    if (budget.shortages_met() == met_ && budget.sockets_waiting() == 0) return 0;
    const int met = budget.last_met();
    return met != 0 ? met : EMFILE;
  }

 private:
  std::uint64_t met_;
  int at_start_;
};

}  // namespace tarvelin::http
