// Waiting on one descriptor until a deadline, for code that drives a non-blocking socket itself.
#pragma once

#include <chrono>

namespace tarvelin::base {

// Waits until `fd` is ready for `events` (poll's POLLIN, POLLOUT) or `deadline` passes; an
// interrupted wait goes on. False on time-out or a failed poll.
bool wait_for_descriptor(int fd, short events, std::chrono::steady_clock::time_point deadline);

}  // namespace tarvelin::base
