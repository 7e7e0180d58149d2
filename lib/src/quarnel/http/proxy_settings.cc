#include "quarnel/http/proxy_settings.h"

#include <algorithm>
#include <initializer_list>

#include "base/ascii_case.h"
#include "base/env.h"

namespace tarvelin::http {
namespace {

std::string first_set(std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    if (auto value = base::env_get(name); value && !value->empty()) return *value;
  }
  return {};
}

}  // namespace

ProxySettings ProxySettings::from_environment() {
  return {first_set({"http_proxy"}), first_set({"https_proxy", "HTTPS_PROXY"}),
          first_set({"all_proxy", "ALL_PROXY"}), first_set({"no_proxy", "NO_PROXY"})};
}

const std::string& ProxySettings::for_scheme(std::string_view scheme) const noexcept {
  const std::string& specific = scheme == "https" ? https : http;
  return specific.empty() ? fallback : specific;
}

std::string_view ProxySettings::proxy_for(std::string_view scheme,
                                          std::string_view host) const noexcept {
  const std::string& proxy = for_scheme(scheme);
  if (proxy.empty() || no_proxy_names(no_proxy, host)) return {};
  return proxy;
}

namespace {

// A host as compared: without IPv6 brackets and without a trailing dot.
std::string_view bare_host(std::string_view host) noexcept {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    return host.substr(1, host.size() - 2);
  }
  if (host.ends_with('.')) host.remove_suffix(1);
  return host;
}

// Whether a URL's (bare) host is an address: an IPv6 one, or an IPv4 one, which a URL always
// writes in dotted decimal, and which alone ends in a number.
bool is_address(std::string_view host) noexcept {
  if (host.find(':') != std::string_view::npos) return true;
  const std::size_t dot = host.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? host : host.substr(dot + 1);
  return !last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos;
}

bool entry_names(std::string_view entry, std::string_view host) noexcept {
  // An address is compared with the entry as written, with no dot or bracket taken off, as curl
  // compares it.
  if (is_address(host)) return base::equals_ascii_ci(host, entry);
  if (entry.ends_with('.')) entry.remove_suffix(1);
  if (entry.starts_with('.')) entry.remove_prefix(1);
  if (entry.empty()) return false;
  if (host.size() == entry.size()) return base::equals_ascii_ci(host, entry);
  // A name under the entry's: "a.example.com" under "example.com", never "badexample.com".
  return host.size() > entry.size() && host[host.size() - entry.size() - 1] == '.' &&
         base::equals_ascii_ci(host.substr(host.size() - entry.size()), entry);
}

}  // namespace

bool no_proxy_names(std::string_view list, std::string_view host) noexcept {
  host = bare_host(host);
  // "*" names every host only as the whole list, as in curl, with nothing around it; within a
  // list it names none.
  if (list == "*") return true;
  constexpr std::string_view kSeparators = ", \t";
  for (std::size_t at = list.find_first_not_of(kSeparators); at != std::string_view::npos;
       at = list.find_first_not_of(kSeparators, at)) {
    const std::size_t end = std::min(list.find_first_of(kSeparators, at), list.size());
    if (entry_names(list.substr(at, end - at), host)) return true;
    at = end;
  }
  return false;
}

}  // namespace tarvelin::http
