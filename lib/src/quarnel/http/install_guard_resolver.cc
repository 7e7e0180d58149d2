/*
 * Turns a builder into a guarded one or passes it through: the two-argument form delegates with a
 * null resolver, which the other replaces only once `guard` is set.
 */
#include "quarnel/http/install_guard_resolver.h"

namespace tarvelin::http {

HttpClientBuilder install_guard_resolver(HttpClientBuilder builder, bool guard) {
  return install_guard_resolver(std::move(builder), guard, nullptr);
}

HttpClientBuilder install_guard_resolver(
    HttpClientBuilder builder, bool guard,
    std::shared_ptr<const net_guard::GuardedResolver> resolver) {
  if (!guard) return builder;
  if (!resolver) resolver = std::make_shared<net_guard::GuardedResolver>();
  builder.no_proxy().guard_resolver(std::move(resolver));
  return builder;
}

}  // namespace tarvelin::http
