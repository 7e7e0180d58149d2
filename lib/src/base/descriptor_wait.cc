/*
 * Wraps poll for a single descriptor, turning an absolute deadline into the time-out of each call.
 */
#include "base/descriptor_wait.h"

#include <poll.h>

#include <cerrno>

namespace tarvelin::base {
namespace {

// The milliseconds left until `deadline`, for poll.
int remaining_ms(std::chrono::steady_clock::time_point deadline) {
  // Rounded up, so that 0.4 ms left waits 1 ms instead of timing out too early.
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

bool wait_for_descriptor(int fd, short events, std::chrono::steady_clock::time_point deadline) {
  pollfd entry{fd, events, 0};
  for (;;) {
    const int ready = poll(&entry, 1, remaining_ms(deadline));
    // Also true for an error or hang-up, which poll reports unasked.
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

}  // namespace tarvelin::base
