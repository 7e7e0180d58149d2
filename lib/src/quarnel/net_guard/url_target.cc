/*
 * Judges a URL by its text alone, without any name lookup. guard_url parses and hands over to
 * check_url_target, which tests the scheme first, then chooses by host kind.
 */
#include "quarnel/net_guard/url_target.h"

#include <string>

#include "base/host.h"
#include "quarnel/net_guard/blocked_addresses.h"

namespace tarvelin::net_guard {
namespace {

// The host text of an IP-address host, without the brackets of IPv6.
std::string_view unbracketed(std::string_view host) {
  // inet_pton rejects brackets, so "[::1]" has to become "::1" before it is parsed.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    return host.substr(1, host.size() - 2);
  }
  return host;
}

}  // namespace

GuardCheck check_url_target(const base::Url& url) {
  if (url.scheme() != "http" && url.scheme() != "https") {
    return GuardError::scheme(std::string(url.scheme()));
  }
  switch (url.host_kind()) {
    case base::HostKind::none:
    case base::HostKind::empty:
      return GuardError::invalid_url(std::string(url.href()));
    case base::HostKind::ipv4:
    case base::HostKind::ipv6: {
      const auto ip = IpAddress::parse(unbracketed(url.hostname()));
      // The error names the address as to_string() writes it, not as the URL spelled it.
      if (ip && is_blocked(*ip)) return GuardError::forbidden_address(ip->to_string(), *ip);
      return std::nullopt;
    }
    // No address is known yet for a name, so passing here is not a final verdict.
    case base::HostKind::domain:
    case base::HostKind::opaque:
      return std::nullopt;
  }
  return std::nullopt;
}

GuardCheck guard_url(std::string_view text) {
  const auto url = base::Url::parse(text);
  // With no parsed URL to take an href from, the error holds the caller's text.
  if (!url) return GuardError::invalid_url(std::string(text));
  return check_url_target(*url);
}

}  // namespace tarvelin::net_guard
