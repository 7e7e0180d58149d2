#include "quarnel/http/pool_sizing.h"

#include <algorithm>

namespace tarvelin::http {
namespace {

// A handle's wake-up socket pair and the connection of its running transfer.
constexpr std::size_t kDescriptorsBesideKept = kWakeUpDescriptors + 1;

// A name lookup, or a connection attempt over each address family. Either lasts a moment, and
// the lookup ends before the attempts begin.
constexpr std::size_t kNamedTargetDescriptors = std::max<std::size_t>(kLookupDescriptors, 2);

}  // namespace

std::size_t descriptors_per_handle(std::size_t kept, const ConnectionTarget& target) {
  const std::size_t opened = target.named ? kNamedTargetDescriptors : 1;
  return kWakeUpDescriptors + kept + opened;
}

std::size_t descriptors_per_handle(std::size_t kept, const std::string& last_origin,
                                   const ConnectionTarget& target) {
  if (kept > 0 && !target.origin.empty() && target.origin == last_origin) {
    return kWakeUpDescriptors + kept;
  }
  return descriptors_per_handle(kept, target);
}

PoolSizing size_pool(std::size_t max_idle, std::size_t free_descriptors) {
  const std::size_t share = free_descriptors / 4;
  const std::size_t per_handle = share / std::max<std::size_t>(max_idle, 1);
  const std::size_t room =
      per_handle > kDescriptorsBesideKept ? per_handle - kDescriptorsBesideKept : 0;
  const long kept = static_cast<long>(
      std::clamp<std::size_t>(room, 1, static_cast<std::size_t>(kMaxConnectionsPerHandle)));
  const std::size_t handles = share / (kDescriptorsBesideKept + static_cast<std::size_t>(kept));
  return {std::min(max_idle, handles), kept};
}

}  // namespace tarvelin::http
