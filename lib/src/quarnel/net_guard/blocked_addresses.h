// The addresses the network guard refuses: private, loopback, link-local, shared, multicast,
// reserved, documentation and benchmarking ranges, and IPv6 forms that embed such an IPv4
// address.
#pragma once

#include "quarnel/net_guard/ip_address.h"

namespace tarvelin::net_guard {

bool is_blocked_ipv4(const Ipv4Bytes& address) noexcept;
bool is_blocked_ipv6(const Ipv6Bytes& address) noexcept;
// The rule of the address's family.
bool is_blocked(const IpAddress& address) noexcept;

}  // namespace tarvelin::net_guard
