/*
 * Turns the raw socket address of a pending connection into an IpAddress and refuses it when it
 * falls in a blocked range, keeping no state between calls.
 */
#include "quarnel/net_guard/connect_address.h"

#include <string>

#include "quarnel/net_guard/blocked_addresses.h"

namespace tarvelin::net_guard {

GuardCheck check_connect_address(std::string_view host, const sockaddr* address,
                                 std::size_t length) {
  // Only the error text uses the host, so "[::1]" is reported as "::1"; the verdict rests on the
  // socket address alone.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  const auto ip = IpAddress::from_sockaddr(address, length);
  if (!ip) return GuardError::unresolvable(std::string(host));
  if (is_blocked(*ip)) return GuardError::forbidden_address(std::string(host), *ip);
  return std::nullopt;
}

}  // namespace tarvelin::net_guard
