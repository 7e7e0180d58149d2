// What a built HttpClient holds: its settings, its pool and its guard. Internal to the module.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "quarnel/http/connection_pool.h"
#include "quarnel/http/proxy_settings.h"
#include "quarnel/http/redirect_policy.h"
#include "quarnel/http/resolved_names.h"
#include "quarnel/net_guard/guarded_resolver.h"
#include "quarnel/net_guard/host_lookup.h"

namespace tarvelin::http {

struct ClientCore {
  RedirectPolicy redirect;
  std::chrono::milliseconds timeout;
  std::optional<std::chrono::milliseconds> connect_timeout;
  std::optional<std::chrono::milliseconds> read_timeout;
  std::chrono::milliseconds descriptor_wait;
  std::optional<std::string> user_agent;
  std::shared_ptr<ConnectionPool> pool;
  // Absent: no proxy at all.
  std::optional<ProxySettings> proxies;
  // Set for a guarded client.
  std::shared_ptr<const net_guard::GuardedResolver> resolver;
  // Set for an unguarded client: the lookup of the hosts it connects to directly, and what it
  // found.
  std::shared_ptr<const net_guard::BoundedLookup> lookup;
  std::shared_ptr<ResolvedNames> resolved;
};

}  // namespace tarvelin::http
