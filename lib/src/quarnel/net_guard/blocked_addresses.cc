#include "quarnel/net_guard/blocked_addresses.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace tarvelin::net_guard {
namespace {

bool all_zero(const Ipv6Bytes& b, std::size_t from, std::size_t to) noexcept {
  return std::all_of(b.begin() + from, b.begin() + to, [](std::uint8_t x) { return x == 0; });
}

std::uint16_t segment(const Ipv6Bytes& b, std::size_t index) noexcept {
  return static_cast<std::uint16_t>(b[2 * index] << 8 | b[2 * index + 1]);
}

bool embedded_ipv4_blocked(const Ipv6Bytes& b, std::size_t first) noexcept {
  return is_blocked_ipv4({b[first], b[first + 1], b[first + 2], b[first + 3]});
}

// Whether the first `bits` bits of the address equal those of `prefix`.
bool in_prefix(const Ipv6Bytes& b, const Ipv6Bytes& prefix, unsigned bits) noexcept {
  std::size_t i = 0;
  for (; bits >= 8; bits -= 8, ++i) {
    if (b[i] != prefix[i]) return false;
  }
  if (bits == 0) return true;
  const auto mask = static_cast<std::uint8_t>(0xff << (8 - bits));
  return (b[i] & mask) == (prefix[i] & mask);
}

struct Ipv6Range {
  Ipv6Bytes prefix;
  unsigned bits;
};

// Ranges refused outright once the forms that embed IPv4 have been handled.
constexpr Ipv6Range kBlockedIpv6Ranges[] = {
    {{0xfc}, 7},                     // unique local
    {{0xfe, 0x80}, 9},               // link-local and the old site-local
    {{0xff}, 8},                     // multicast
    {{0x20, 0x01, 0x0d, 0xb8}, 32},  // documentation
    {{0x3f, 0xff}, 20},              // documentation
    {{0x20, 0x01, 0x00, 0x02}, 48},  // benchmarking
    {{0x01, 0x00}, 64},              // discard
    {{0x20, 0x01}, 32},              // Teredo
    {{0x20, 0x01, 0x00, 0x10}, 28},  // ORCHID
    {{0x20, 0x01, 0x00, 0x20}, 28},  // ORCHIDv2
};

}  // namespace

bool is_blocked_ipv4(const Ipv4Bytes& address) noexcept {
  const unsigned a = address[0], b = address[1], c = address[2];
  return a == 0 || a == 10 || a == 127 || (a == 100 && b >= 64 && b <= 127) ||
         (a == 169 && b == 254) || (a == 172 && b >= 16 && b <= 31) ||
         (a == 192 && b == 0 && c == 0) || (a == 192 && b == 0 && c == 2) ||
         (a == 192 && b == 168) || (a == 198 && (b == 18 || b == 19)) ||
         (a == 198 && b == 51 && c == 100) || (a == 203 && b == 0 && c == 113) || a >= 224;
}

bool is_blocked_ipv6(const Ipv6Bytes& b) noexcept {
  // IPv4-mapped, ::ffff:0:0/96.
  if (all_zero(b, 0, 10) && b[10] == 0xff && b[11] == 0xff) return embedded_ipv4_blocked(b, 12);
  // ::/96, which holds the unspecified and the loopback address.
  if (all_zero(b, 0, 12)) return true;
  // IPv4-translated, ::ffff:0:0:0/96.
  if (all_zero(b, 0, 8) && segment(b, 4) == 0xffff && segment(b, 5) == 0) {
    return embedded_ipv4_blocked(b, 12);
  }
  // Local-use translation prefix 64:ff9b:1::/48: the /48 layout puts the IPv4 address in
  // bytes 6, 7, 9 and 10 (byte 8 is reserved).
  if (segment(b, 0) == 0x64 && segment(b, 1) == 0xff9b && segment(b, 2) == 1) {
    return is_blocked_ipv4({b[6], b[7], b[9], b[10]}) || embedded_ipv4_blocked(b, 12);
  }
  // Well-known NAT64 prefix 64:ff9b::/96.
  if (segment(b, 0) == 0x64 && segment(b, 1) == 0xff9b && all_zero(b, 4, 12)) {
    return embedded_ipv4_blocked(b, 12);
  }
  // 6to4, 2002::/16.
  if (segment(b, 0) == 0x2002) return embedded_ipv4_blocked(b, 2);
  return std::any_of(
      std::begin(kBlockedIpv6Ranges), std::end(kBlockedIpv6Ranges),
      [&](const Ipv6Range& range) { return in_prefix(b, range.prefix, range.bits); });
}

bool is_blocked(const IpAddress& address) noexcept {
  return address.is_v4() ? is_blocked_ipv4(address.v4_bytes())
                         : is_blocked_ipv6(address.v6_bytes());
}

}  // namespace tarvelin::net_guard
