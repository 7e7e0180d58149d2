/*
 * Caches lookup results under one mutex: find copies a fresh entry out and leaves a stale one in
 * place, for keep to overwrite or sweep away.
 */
#include "quarnel/http/resolved_names.h"

#include <utility>

namespace tarvelin::http {

std::optional<std::vector<net_guard::IpAddress>> ResolvedNames::find(std::string_view name,
                                                                     Clock::time_point now) const {
  std::lock_guard lock(mutex_);
  const auto found = found_.find(std::string(name));
  if (found == found_.end() || now - found->second.at >= kKeptFor) return std::nullopt;
  return found->second.addresses;
}

void ResolvedNames::keep(std::string_view name, std::vector<net_guard::IpAddress> addresses,
                         Clock::time_point now) {
  std::lock_guard lock(mutex_);
  // Room is made before the insert, so the map never passes kMostKept: either the sweep removed
  // something or everything goes.
  if (found_.size() >= kMostKept) {
    std::erase_if(found_, [now](const auto& entry) { return now - entry.second.at >= kKeptFor; });
    if (found_.size() >= kMostKept) found_.clear();
  }
  found_.insert_or_assign(std::string(name), Found{std::move(addresses), now});
}

}  // namespace tarvelin::http
