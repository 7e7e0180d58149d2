#include "quarnel/http/install_guard_resolver.h"

namespace tarvelin::net_guard {

http::HttpClientBuilder install_guard_resolver(http::HttpClientBuilder builder, bool guard) {
  return install_guard_resolver(std::move(builder), guard, nullptr);
}

http::HttpClientBuilder install_guard_resolver(http::HttpClientBuilder builder, bool guard,
                                               std::shared_ptr<const GuardedResolver> resolver) {
  if (!guard) return builder;
  if (!resolver) resolver = std::make_shared<GuardedResolver>();
  builder.no_proxy().guard_resolver(std::move(resolver));
  return builder;
}

}  // namespace tarvelin::net_guard
