// Applies the network guard to an HTTP client that is being built.
#pragma once

#include <memory>

#include "quarnel/http/http_client.h"
#include "quarnel/net_guard/guarded_resolver.h"

namespace tarvelin::http {

// With `guard` clear the builder is returned unchanged. With it set, proxies are switched off
// (configured and environment ones) and every host name goes through a new GuardedResolver
// with the system's lookup and a 5-second time-out; the client also vets each address it
// connects to.
HttpClientBuilder install_guard_resolver(HttpClientBuilder builder, bool guard);

// The same with a given resolver (shared by the clients built with it); a null one stands for a
// new GuardedResolver, so callers with an optional test seam pass it as it is.
HttpClientBuilder install_guard_resolver(
    HttpClientBuilder builder, bool guard,
    std::shared_ptr<const net_guard::GuardedResolver> resolver);

}  // namespace tarvelin::http
