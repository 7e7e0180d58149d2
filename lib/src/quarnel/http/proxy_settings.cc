#include "quarnel/http/proxy_settings.h"

#include <initializer_list>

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

}  // namespace tarvelin::http
