/*
 * Converts addresses between socket structures, text and one 16-byte array with a family flag. The
 * parsing and socket paths end in the v4 and v6 factories, which keep bytes in network order. An
 * IPv4-mapped address stays IPv6 here, so is_v4() is false for it, and only its text form treats
 * it specially.
 */
#include "quarnel/net_guard/ip_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

#include "base/host.h"

namespace tarvelin::net_guard {
namespace {

bool is_ipv4_mapped(const Ipv6Bytes& b) noexcept {
  return std::all_of(b.begin(), b.begin() + 10, [](std::uint8_t x) { return x == 0; }) &&
         b[10] == 0xff && b[11] == 0xff;
}

void append_dotted(std::string& out, std::uint8_t a, std::uint8_t b, std::uint8_t c,
                   std::uint8_t d) {
  out += std::to_string(a) + '.' + std::to_string(b) + '.' + std::to_string(c) + '.' +
         std::to_string(d);
}

}  // namespace

IpAddress IpAddress::v4(const Ipv4Bytes& bytes) noexcept {
  // Starts as IPv4 with all bytes zero. The twelve unused bytes must stay zero, because the
  // defaulted operator== compares the whole array.
  IpAddress address;
  std::copy(bytes.begin(), bytes.end(), address.bytes_.begin());
  return address;
}

IpAddress IpAddress::v4(std::uint32_t value) noexcept {
  // 0x7f000001 becomes 127, 0, 0, 1.
  return v4(Ipv4Bytes{static_cast<std::uint8_t>(value >> 24),
                      static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
                      static_cast<std::uint8_t>(value)});
}

IpAddress IpAddress::v6(const Ipv6Bytes& bytes) noexcept {
  IpAddress address;
  address.bytes_ = bytes;
  address.is_v4_ = false;
  return address;
}

std::optional<IpAddress> IpAddress::from_sockaddr(const sockaddr* address, std::size_t length) {
  if (address == nullptr) return std::nullopt;
  if (address->sa_family == AF_INET && length >= sizeof(sockaddr_in)) {
    // Copied into a local of the right type rather than read through a cast pointer, which avoids
    // alignment and aliasing trouble.
    sockaddr_in in;
    std::memcpy(&in, address, sizeof in);
    Ipv4Bytes bytes;
    // sin_addr is already in network order, so its bytes are taken as they lie, without ntohl.
    std::memcpy(bytes.data(), &in.sin_addr, bytes.size());
    return v4(bytes);
  }
  if (address->sa_family == AF_INET6 && length >= sizeof(sockaddr_in6)) {
    sockaddr_in6 in6;
    std::memcpy(&in6, address, sizeof in6);
    Ipv6Bytes bytes;
    // Just the address is kept; port, flow label and scope id are dropped.
    std::memcpy(bytes.data(), &in6.sin6_addr, bytes.size());
    return v6(bytes);
  }
  return std::nullopt;
}

std::optional<IpAddress> IpAddress::parse(std::string_view text) {
  // inet_pton needs a terminated string, which a string_view does not promise.
  const std::string copy(text);
  Ipv4Bytes v4_bytes;
  if (inet_pton(AF_INET, copy.c_str(), v4_bytes.data()) == 1) return v4(v4_bytes);
  Ipv6Bytes v6_bytes;
  if (inet_pton(AF_INET6, copy.c_str(), v6_bytes.data()) == 1) return v6(v6_bytes);
  return std::nullopt;
}

std::string IpAddress::to_string() const {
  std::string out;
  if (is_v4_) {
    append_dotted(out, bytes_[0], bytes_[1], bytes_[2], bytes_[3]);
  } else if (is_ipv4_mapped(bytes_)) {
    out = "::ffff:";
    append_dotted(out, bytes_[12], bytes_[13], bytes_[14], bytes_[15]);
  } else {
    base::Ipv6Address pieces;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      // Two bytes make one group, high byte first: 0x20 and 0x01 give 0x2001.
      pieces[i] = static_cast<std::uint16_t>(bytes_[2 * i] << 8 | bytes_[2 * i + 1]);
    }
    base::append_ipv6(out, pieces);
  }
  return out;
}

}  // namespace tarvelin::net_guard
