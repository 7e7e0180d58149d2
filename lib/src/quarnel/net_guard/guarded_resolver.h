// Name resolution for guarded HTTP clients: a lookup bounded in time whose whole answer is
// refused when any one of its addresses is blocked.
#pragma once

#include <chrono>
#include <string_view>
#include <variant>
#include <vector>

#include "quarnel/net_guard/guard_error.h"
#include "quarnel/net_guard/host_lookup.h"
#include "quarnel/net_guard/ip_address.h"

namespace tarvelin::net_guard {

// Shared read-only by every connection attempt of the clients that hold it, from any thread.
class GuardedResolver {
 public:
  static constexpr std::chrono::milliseconds kTimeout{5000};

  explicit GuardedResolver(Lookup inner = system_lookup,
                           std::chrono::milliseconds timeout = kTimeout);

  // The name's addresses, or kUnresolvable (the lookup failed, found nothing or took longer
  // than the time-out) or kForbiddenAddress (the first blocked address of the answer). When
  // the lookup failed or timed out, `failure`, if given, receives its answer (the error, and a
  // shortage of descriptors behind it), and is left alone otherwise.
  std::variant<std::vector<IpAddress>, GuardError> resolve(std::string_view name,
                                                           LookupAnswer* failure = nullptr) const;

 private:
  BoundedLookup lookup_;
  std::chrono::milliseconds timeout_;
};

}  // namespace tarvelin::net_guard
