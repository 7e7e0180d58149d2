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
};

}  // namespace tarvelin::http
