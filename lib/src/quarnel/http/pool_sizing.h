// How much a connection pool keeps, so that what it holds open stays within its share of the
// process's descriptor limit.
#pragma once

#include <cstddef>

namespace tarvelin::http {

struct PoolSizing {
  // Idle multi handles kept for reuse, per kind of client.
  std::size_t max_idle = 0;
  // Connections each multi handle keeps open after its transfers.
  long connections_per_handle = 0;
};

// The most a handle keeps: curl_easy_perform's own number for one handle.
inline constexpr long kMaxConnectionsPerHandle = 5;

// A pool asked to keep up to `max_idle` handles per kind, in a process that may hold
// `descriptor_limit` descriptors. Each kind of client may fill a quarter of the limit, so both
// together leave half of it to everything else. A handle holds a wake-up socket pair of its
// own, the connections it keeps and, while it runs a transfer, one more. Where the share is
// ample the pool keeps what it was asked to; where it is not, each handle keeps fewer
// connections (one at least), and then fewer handles are kept.
// What a multi handle that keeps `connections_per_handle` connections may hold open at most
// while a transfer runs: its wake-up socket pair, the connections it keeps, the running
// transfer's connection with a second attempt over the other address family, and a name
// lookup's socket pair and socket.
std::size_t descriptors_per_handle(long connections_per_handle);

PoolSizing size_pool(std::size_t max_idle, std::size_t descriptor_limit);

}  // namespace tarvelin::http
