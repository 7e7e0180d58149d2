/*
 * Reads and raises the soft limit on open descriptors, turning "no limit" and a failed query alike
 * into the largest std::size_t.
 */
#include "base/descriptor_limit.h"

#include <sys/resource.h>

#include <limits>

namespace tarvelin::base {
namespace {

std::size_t as_count(rlim_t limit) {
  if (limit == RLIM_INFINITY || limit > std::numeric_limits<std::size_t>::max()) {
    return std::numeric_limits<std::size_t>::max();
  }
  return static_cast<std::size_t>(limit);
}

}  // namespace

std::size_t descriptor_limit() noexcept {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return std::numeric_limits<std::size_t>::max();
  return as_count(limit.rlim_cur);
}

std::size_t raise_descriptor_limit() noexcept {
  // The static's initialiser runs once even when threads race here; its result is not needed.
  [[maybe_unused]] static const bool raised = [] {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return false;
    limit.rlim_cur = limit.rlim_max;
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
  }();
  // Read afresh, so the caller gets the limit in force even when raising it failed.
  return descriptor_limit();
}

}  // namespace tarvelin::base
