#include "support/held_descriptors.h"

#include <fcntl.h>

#include "base/descriptor_limit.h"
#include "base/open_descriptors.h"

namespace tarvelin::testing {

std::vector<base::UniqueFd> hold_descriptors_leaving(std::size_t left_free) {
  std::vector<base::UniqueFd> held;
  const std::size_t limit = base::descriptor_limit();
  for (std::size_t open = base::open_descriptor_count().value_or(0); open + left_free < limit;
       ++open) {
    base::UniqueFd fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) break;
    held.push_back(std::move(fd));
  }
  return held;
}

}  // namespace tarvelin::testing
