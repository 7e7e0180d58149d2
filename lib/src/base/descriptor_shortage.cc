#include "base/descriptor_shortage.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "base/descriptor_limit.h"

namespace tarvelin::base {

bool is_descriptor_shortage(int error) noexcept { return error == EMFILE || error == ENFILE; }

int room_for_descriptors(std::size_t count) noexcept {
  // Few enough to live on the stack: callers ask for what one connection or lookup opens.
  constexpr std::size_t kMostAsked = 8;
  int opened[kMostAsked];
  std::size_t held = 0;
  int error = 0;
  while (held < count && held < kMostAsked) {
    const int descriptor = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
      error = errno;
      break;
    }
    opened[held++] = descriptor;
  }
  while (held > 0) ::close(opened[--held]);
  return error;
}

int shortage_behind(int error, std::size_t count) noexcept {
  if (is_descriptor_shortage(error)) return error;
  const int room = room_for_descriptors(count);
  return is_descriptor_shortage(room) ? room : 0;
}

std::string descriptor_shortage_text(int error) {
  if (error == ENFILE) return "too many open files in the system";
  return "too many open files: all " + std::to_string(descriptor_limit()) +
         " descriptors this process may hold are in use";
}

}  // namespace tarvelin::base
