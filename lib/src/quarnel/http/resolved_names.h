// The addresses the lookups of the unguarded clients that share a connection pool found, each
// kept for a minute, as curl keeps what its own lookups find: a crawl, which makes a client a
// page, looks its site's name up about once a minute rather than once a request. A failed lookup
// is not kept, so a name that does not resolve is looked up again by the next request.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quarnel/net_guard/ip_address.h"

namespace tarvelin::http {

// Shared by every request of the client that holds it, from any thread.
class ResolvedNames {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kKeptFor{60};

  // The addresses found for `name` less than kKeptFor before `now`.
  std::optional<std::vector<net_guard::IpAddress>> find(std::string_view name,
                                                        Clock::time_point now) const;
  // Keeps what was found for `name` at `now`.
  void keep(std::string_view name, std::vector<net_guard::IpAddress> addresses,
            Clock::time_point now);

 private:
  // Names kept at most: past it, those whose minute is over go, and then all if none did.
  static constexpr std::size_t kMostKept = 1024;

  struct Found {
    std::vector<net_guard::IpAddress> addresses;
    Clock::time_point at;
  };

  mutable std::mutex mutex_;
  std::unordered_map<std::string, Found> found_;
};

}  // namespace tarvelin::http
