// How much a connection pool keeps, so that what it holds open stays within its share of the
// descriptors the process has free.
#pragma once

#include <cstddef>
#include <string>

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

// What a name lookup holds open at once: curl's threaded resolver opens a socket pair, and the
// lookup itself the hosts file or a socket to the name server.
inline constexpr std::size_t kLookupDescriptors = 3;

// Where a transfer connects, as far as what it opens beside the connections its handle keeps
// depends on it.
struct ConnectionTarget {
  // A host name (or a proxy): its addresses come from a name lookup, and may be of both
  // families. An address literal needs no lookup and gives one family.
  bool named = true;
  // The origin the transfer goes to, when it connects there directly: a handle whose last
  // transfer went there keeps a connection the transfer reuses. Empty through a proxy.
  std::string origin;
};

// What a multi handle that keeps `kept` connections may hold open at most while a transfer to
// `target` runs: its wake-up socket pair, the connections it keeps, and what the transfer adds
// for a new connection. That is, for a host name, the lookup's socket pair and socket (curl's
// threaded resolver), which close before the connection is tried, or an attempt over each
// address family; for an address literal, one attempt (the trust store is read from memory).
// A new handle keeps none: its charge grows with what it keeps only when it runs
// another transfer, so that where few descriptors are free, new handles run as many transfers
// at once as they hold.
std::size_t descriptors_per_handle(std::size_t kept, const ConnectionTarget& target);

// The same for a handle whose last transfer went to `last_origin`: when it keeps a connection
// there and the transfer goes there too, the transfer opens nothing new.
std::size_t descriptors_per_handle(std::size_t kept, const std::string& last_origin,
                                   const ConnectionTarget& target);

// A pool asked to keep up to `max_idle` handles per kind, in a process that could open
// `free_descriptors` more descriptors when the pool is made. Each kind of client may fill a
// quarter of them, so both together leave half to everything else. A handle holds a wake-up
// socket pair of its own, the connections it keeps and, while it runs a transfer, one more.
// Where the share is ample the pool keeps what it was asked to; where it is not, each handle
// keeps fewer connections (one at least), and then fewer handles are kept.
PoolSizing size_pool(std::size_t max_idle, std::size_t free_descriptors);

}  // namespace tarvelin::http
