#include "base/open_descriptors.h"

#include <dirent.h>

#include <cerrno>
#include <memory>

#include "base/descriptor_limit.h"

namespace tarvelin::base {

std::optional<std::size_t> open_descriptor_count() noexcept {
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir("/proc/self/fd"), &::closedir);
  if (!listing) {
    if (errno == EMFILE || errno == ENFILE) return descriptor_limit();
    return std::nullopt;
  }
  // Every entry but "." and "..", less the listing's own descriptor.
  std::size_t entries = 0;
  while (const dirent* entry = ::readdir(listing.get())) {
    if (entry->d_name[0] != '.') ++entries;
  }
  return entries > 0 ? entries - 1 : 0;
}

}  // namespace tarvelin::base
