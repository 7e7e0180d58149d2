// Hosts of URLs: parsing (domains through IDNA, IPv4 in every numeric form, IPv6, opaque
// hosts of non-special schemes) and their serialization.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvelin::base {

enum class HostKind : std::uint8_t {
  none,    // the URL has no host (mailto:, data:, a path-only non-special URL)
  domain,  // an ASCII domain, lower case, labels in punycode form
  ipv4,
  ipv6,
  opaque,  // the host of a non-special URL, kept percent-encoded
  empty,   // the empty host of file:/// and of foo://
};

using Ipv6Address = std::array<std::uint16_t, 8>;

// Parses `input` (UTF-8) as the host of a URL and appends its serialization to `out`: the
// ASCII domain, dotted-decimal IPv4, bracketed compressed IPv6, or the percent-encoded opaque
// host. `special` selects domain parsing (http, https, ws, wss, ftp, file) over opaque hosts.
// On failure nothing is appended.
std::optional<HostKind> parse_host(std::string_view input, bool special, std::string& out);

// The standard's "domain to ASCII" with beStrict false: UTS 46 with CheckBidi, CheckJoiners,
// nontransitional processing, no STD3 rules and no DNS length check. nullopt on failure,
// including an empty result.
std::optional<std::string> domain_to_ascii(std::string_view domain);

// True when the last label (ignoring one trailing empty label) is all digits or a 0x number:
// such a host must parse as IPv4.
bool ends_in_a_number(std::string_view domain) noexcept;

// Dotted numbers with one to four parts, each decimal, octal (leading 0) or hex (0x); the
// last part fills the remaining bytes.
std::optional<std::uint32_t> parse_ipv4(std::string_view input) noexcept;

// The text between the brackets, with "::" compression and an optional dotted-quad tail.
std::optional<Ipv6Address> parse_ipv6(std::string_view input) noexcept;

void append_ipv4(std::string& out, std::uint32_t address);

// Lower-case hex pieces, the first longest run of two or more zero pieces as "::".
void append_ipv6(std::string& out, const Ipv6Address& address);

}  // namespace tarvelin::base
