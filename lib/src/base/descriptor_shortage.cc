/*
 * Probes for free descriptors by opening and holding sockets, and words the error when none is
 * left.
 */
#include "base/descriptor_shortage.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "base/descriptor_limit.h"

namespace tarvelin::base {

bool is_descriptor_shortage(int error) noexcept { return error == EMFILE || error == ENFILE; }

DescriptorHold::DescriptorHold(std::size_t count) noexcept {
  // A count above kMostHeld is cut to it, so held_ cannot overflow and error() stays 0 if those
  // eight open.
  while (count_ < count && count_ < kMostHeld) {
    const int descriptor = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
      error_ = errno;
      break;
    }
    held_[count_++] = descriptor;
  }
}

DescriptorHold::~DescriptorHold() {
  while (count_ > 0) ::close(held_[--count_]);
}

// The temporary lives until the end of the full expression, so error() is read before its
// destructor closes the descriptors.
int room_for_descriptors(std::size_t count) noexcept { return DescriptorHold(count).error(); }

std::string descriptor_shortage_text(int error) {
  if (error == ENFILE) return "too many open files in the system";
  return "too many open files: all " + std::to_string(descriptor_limit()) +
         " descriptors this process may hold are in use";
}

}  // namespace tarvelin::base
