// An IPv4 or IPv6 address as the network guard judges it: the address of a URL's host, of a
// name lookup's answer or of a socket about to connect.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sockaddr;

namespace tarvelin::net_guard {

using Ipv4Bytes = std::array<std::uint8_t, 4>;
using Ipv6Bytes = std::array<std::uint8_t, 16>;

class IpAddress {
 public:
  static IpAddress v4(const Ipv4Bytes& bytes) noexcept;
  // From the value the URL parser holds: the first byte in the most significant bits.
  static IpAddress v4(std::uint32_t value) noexcept;
  static IpAddress v6(const Ipv6Bytes& bytes) noexcept;
  // The address of an AF_INET or AF_INET6 socket address; nullopt for other families or a
  // length too short for the family.
  static std::optional<IpAddress> from_sockaddr(const sockaddr* address, std::size_t length);
  // Dotted-decimal IPv4 or IPv6 text without brackets.
  static std::optional<IpAddress> parse(std::string_view text);

  bool is_v4() const noexcept { return is_v4_; }
  // The four bytes of an IPv4 address (all zero for IPv6).
  Ipv4Bytes v4_bytes() const noexcept { return {bytes_[0], bytes_[1], bytes_[2], bytes_[3]}; }
  // The sixteen bytes of an IPv6 address (an IPv4 address in its first four).
  const Ipv6Bytes& v6_bytes() const noexcept { return bytes_; }

  // Dotted decimal, or the RFC 5952 text: lower-case hex, the first longest run of two or
  // more zero groups as "::", and an IPv4-mapped address as "::ffff:" and dotted decimal.
  std::string to_string() const;

  friend bool operator==(const IpAddress&, const IpAddress&) = default;

 private:
  Ipv6Bytes bytes_{};
  bool is_v4_ = true;
};

}  // namespace tarvelin::net_guard
