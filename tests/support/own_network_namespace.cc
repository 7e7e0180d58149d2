/*
 * Gives the calling thread an empty network namespace with a working loopback, and reads the
 * kernel's count of outgoing TCP connection attempts there. The counter is found by name, by
 * walking the header line and the value line in step.
 */
#include "support/own_network_namespace.h"

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "base/unique_fd.h"
#include "support/own_mount_namespace.h"

namespace tarvelin::testing {

std::string enter_own_network_namespace() {
  if (::unshare(CLONE_NEWNET) != 0) return system_failure("unshare(CLONE_NEWNET)");
  // Opened after unshare, so that the ioctls act on the new namespace's loopback.
  const base::UniqueFd control(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!control.valid()) return system_failure("opening a control socket");
  ifreq loopback{};
  std::strncpy(loopback.ifr_name, "lo", IFNAMSIZ - 1);
  if (::ioctl(control.get(), SIOCGIFFLAGS, &loopback) != 0) {
    return system_failure("reading the loopback's flags");
  }
  // Added to the flags just read, because SIOCSIFFLAGS replaces the whole set.
  loopback.ifr_flags |= IFF_UP;
  if (::ioctl(control.get(), SIOCSIFFLAGS, &loopback) != 0) {
    return system_failure("bringing the loopback up");
  }
  return {};
}

// /proc/thread-self/net/snmp holds a "Tcp:" line of names, then one of values in their order.
std::optional<std::uint64_t> tcp_connections_tried() {
  // unshare moves only the calling thread, so /proc/self could show the main thread's old
  // namespace.
  std::ifstream snmp("/proc/thread-self/net/snmp");
  std::string line;
  std::string names;
  while (std::getline(snmp, line)) {
    if (!line.starts_with("Tcp:")) continue;
    if (names.empty()) {
      names = line;
      continue;
    }
    std::istringstream name_fields(names);
    std::istringstream value_fields(line);
    std::string name;
    // Signed: MaxConn, before it, is -1.
    std::int64_t value = 0;
    name_fields >> name;
    value_fields >> name;  // the "Tcp:" of the values
    // Both streams advance together, so the fifth name is paired with the fifth value.
    while (name_fields >> name && value_fields >> value) {
      if (name == "ActiveOpens") return static_cast<std::uint64_t>(value);
    }
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace tarvelin::testing
