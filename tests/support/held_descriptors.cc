#include "support/held_descriptors.h"

#include <fcntl.h>

#include <mutex>

#include "base/descriptor_limit.h"
#include "base/open_descriptors.h"

#ifdef __SANITIZE_THREAD__
#include <sanitizer/common_interface_defs.h>
#endif

namespace tarvelin::testing {
namespace {

// ThreadSanitizer reads the symbols of the process's modules when it first symbolizes, opening
// their files; without them a race reported while no descriptor is free goes out unsymbolized,
// and its suppressions, which name functions, do not apply. Read them before taking any.
void read_sanitizer_symbols() {
#ifdef __SANITIZE_THREAD__
  static std::once_flag once;
  std::call_once(once, [] {
    char name[128];
    __sanitizer_symbolize_pc(reinterpret_cast<void*>(&hold_descriptors_leaving), "%f", name,
                             sizeof name);
  });
#endif
}

}  // namespace

std::vector<base::UniqueFd> hold_descriptors_leaving(std::size_t left_free) {
  read_sanitizer_symbols();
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
