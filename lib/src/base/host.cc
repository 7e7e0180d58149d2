// Host parsing: chooses between IPv6, opaque hosts, IPv4 and domains.
#include "base/host.h"

#include "base/percent_encode.h"
#include "base/utf8.h"

namespace tarvelin::base {
namespace {

bool is_forbidden_host_code_point(unsigned char c) noexcept {
  switch (c) {
    case 0x00:
    case 0x09:
    case 0x0A:
    case 0x0D:
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

// Adds the remaining control characters, DEL and "%", which the opaque host check lets through.
bool is_forbidden_domain_code_point(unsigned char c) noexcept {
  return is_forbidden_host_code_point(c) || c < 0x20 || c == '%' || c == 0x7F;
}

// Checks the whole input before appending, so a refusal leaves out untouched.
std::optional<HostKind> parse_opaque_host(std::string_view input, std::string& out) {
  for (char c : input) {
    if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) return std::nullopt;
  }
  append_percent_encoded(out, input, PercentEncodeSet::c0_control);
  return input.empty() ? HostKind::empty : HostKind::opaque;
}

}  // namespace

// The order of the cases matters: brackets mean IPv6 for any scheme, and the IPv4 test comes after
// the conversion to ASCII, so it sees the decoded, lower-cased name. Each branch appends only
// after its last check, which keeps out unchanged on failure.
std::optional<HostKind> parse_host(std::string_view input, bool special, std::string& out) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return std::nullopt;
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    out.push_back('[');
    append_ipv6(out, *address);
    out.push_back(']');
    return HostKind::ipv6;
  }
  if (!special) return parse_opaque_host(input, out);

  std::optional<std::string> ascii;
  if (input.find('%') == std::string_view::npos) {
    // ICU reads ill-formed UTF-8 as U+FFFD, which it refuses as lossy conversion would.
    ascii = domain_to_ascii(input);
  } else {
    std::string decoded = percent_decode(input);
    if (!is_valid_utf8(decoded)) decoded = utf8_lossy(decoded);
    ascii = domain_to_ascii(decoded);
  }
  if (!ascii) return std::nullopt;
  // Checked after decoding, because escapes can bring out a delimiter: "a%2Fb" becomes "a/b" and
  // is refused here.
  for (char c : *ascii) {
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) return std::nullopt;
  }
  // There is no way back to a domain: "a.256" ends in a number, fails as IPv4 and is refused.
  if (ends_in_a_number(*ascii)) {
    const auto address = parse_ipv4(*ascii);
    if (!address) return std::nullopt;
    append_ipv4(out, *address);
    return HostKind::ipv4;
  }
  out += *ascii;
  return HostKind::domain;
}

}  // namespace tarvelin::base
