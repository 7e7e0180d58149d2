/*
 * Makes a client builder resolve names through the guard, or hands it back unchanged when guard is
 * false.
 */
#include "quarnel/net_guard/install_guard_resolver.h"

namespace tarvelin::net_guard {

http::HttpClientBuilder install_guard_resolver(http::HttpClientBuilder builder, bool guard) {
  if (!guard) return builder;
  return install_guard_resolver(std::move(builder), guard, std::make_shared<GuardedResolver>());
}

http::HttpClientBuilder install_guard_resolver(http::HttpClientBuilder builder, bool guard,
                                               std::shared_ptr<const GuardedResolver> resolver) {
  if (!guard) return builder;
  // Through a proxy, the proxy would look up the target's name and the resolver would see only the
  // proxy's own.
  builder.no_proxy().guard_resolver(std::move(resolver));
  return builder;
}

}  // namespace tarvelin::net_guard
