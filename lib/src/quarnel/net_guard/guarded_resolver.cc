/*
 * Runs a name through the bounded lookup, then judges the answer's addresses in order, so a name
 * with one public and one blocked address is refused whole.
 */
#include "quarnel/net_guard/guarded_resolver.h"

#include <string>
#include <utility>

#include "quarnel/net_guard/blocked_addresses.h"

namespace tarvelin::net_guard {

GuardedResolver::GuardedResolver(Lookup inner, std::chrono::milliseconds timeout)
    : lookup_(std::move(inner)), timeout_(timeout) {}

std::variant<std::vector<IpAddress>, GuardError> GuardedResolver::resolve(
    std::string_view name, LookupAnswer* failure) const {
  LookupAnswer answer = lookup_.resolve(name, timeout_);
  if (!answer.ok) {
    // The returned error carries just the name, so the cause of the failure reaches the caller
    // through this move.
    if (failure != nullptr) *failure = std::move(answer);
    return GuardError::unresolvable(std::string(name));
  }
  if (answer.addresses.empty()) return GuardError::unresolvable(std::string(name));
  for (const IpAddress& address : answer.addresses) {
    if (is_blocked(address)) return GuardError::forbidden_address(std::string(name), address);
  }
  // A member of a local is not moved implicitly on return; without std::move the vector would be
  // copied.
  return std::move(answer.addresses);
}

}  // namespace tarvelin::net_guard
