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

// What a multi handle holds open as long as it lives: the socket pair that wakes its poll.
inline constexpr std::size_t kWakeUpDescriptors = 2;

// Where a transfer connects, as far as what it opens beside the connections its handle keeps
// depends on it.
struct ConnectionTarget {
  // A host name (or a proxy): its addresses come from a name lookup, and may be of both
  // families. An address literal needs no lookup and gives one family.
  bool named = true;
  // The connection reads the trust store while it is made.
  bool tls = false;
};

// What a multi handle that keeps `connections_per_handle` connections may hold open at most
// while a transfer to `target` runs: its wake-up socket pair, the connections it keeps, and
// what the transfer adds for a new connection. That is, for a host name, the lookup's socket
// pair and socket (curl's threaded resolver), which close before the connection is tried, or
// an attempt over each address family and the trust store; for an address literal, one
// attempt and, over TLS, the trust store.
std::size_t descriptors_per_handle(long connections_per_handle, ConnectionTarget target);

// A pool asked to keep up to `max_idle` handles per kind, in a process that may hold
// `descriptor_limit` descriptors. Each kind of client may fill a quarter of the limit, so both
// together leave half of it to everything else. A handle holds a wake-up socket pair of its
// own, the connections it keeps and, while it runs a transfer, one more. Where the share is
// ample the pool keeps what it was asked to; where it is not, each handle keeps fewer
// connections (one at least), and then fewer handles are kept.
PoolSizing size_pool(std::size_t max_idle, std::size_t descriptor_limit);

}  // namespace tarvelin::http
