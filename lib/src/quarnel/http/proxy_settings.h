// The proxies of the environment, read through the locked environment when a client is built
// and handed to curl explicitly, so that curl never reads the environment itself.
#pragma once

#include <string>
#include <string_view>

namespace tarvelin::http {

struct ProxySettings {
  std::string http;      // http_proxy (the upper-case form is not trusted, as in curl)
  std::string https;     // https_proxy, HTTPS_PROXY
  std::string fallback;  // all_proxy, ALL_PROXY
  std::string no_proxy;  // no_proxy, NO_PROXY

  static ProxySettings from_environment();
  // The proxy for a URL of `scheme`; empty for none.
  const std::string& for_scheme(std::string_view scheme) const noexcept;
  // The proxy a URL of `scheme` on `host` goes through, as curl decides it: the scheme's proxy,
  // unless `no_proxy` names the host; empty for a direct connection. `host` is a URL's hostname
  // (an IPv6 address in brackets, a name with or without its trailing dot).
  std::string_view proxy_for(std::string_view scheme, std::string_view host) const noexcept;
};

// Whether the `no_proxy` list `list` names `host`, as curl decides it: "*" as the whole list names
// every host; otherwise each entry of the list (separated by commas or blanks) names the host it
// spells and, for a name, every name under it, with or without a leading dot, in any case. An
// address matches only as written. The port plays no part.
bool no_proxy_names(std::string_view list, std::string_view host) noexcept;

}  // namespace tarvelin::http
