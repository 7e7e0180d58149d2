// Connections and TLS sessions kept between the requests of the clients that share a pool.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>

namespace tarvelin::http {

class ResolvedNames;

// Idle curl multi handles, each holding the live connections its transfers left, and one DNS
// cache and TLS session cache shared by all of them; and the addresses the unguarded clients'
// own lookups found, so that the clients of one crawl, made one a page, look a name up about
// once a minute rather than once a page, as curl's cache did for them. Connections opened by
// guarded clients and by unguarded ones are kept apart: an unguarded connection to an internal host
// never serves a guarded request.
class ConnectionPool {
 public:
  class Impl;

  // At most `max_idle` handles wait for reuse per kind, fewer where the descriptor limit has
  // no room for them (pool_sizing.h); a connection idle for longer than `idle_timeout` is not
  // reused.
  static std::shared_ptr<ConnectionPool> create(std::size_t max_idle,
                                                std::chrono::seconds idle_timeout);
  ~ConnectionPool();
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  Impl& impl() const noexcept { return *impl_; }
  const std::shared_ptr<ResolvedNames>& resolved_names() const noexcept { return resolved_; }

 private:
  explicit ConnectionPool(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  std::shared_ptr<ResolvedNames> resolved_;
};

}  // namespace tarvelin::http
