/*
 * Collects process ids from the entry names of /proc.
 */
#include "base/process_ids.h"

#include <dirent.h>

#include <cstdlib>
#include <memory>

namespace tarvelin::base {

std::vector<pid_t> process_ids() {
  std::vector<pid_t> ids;
  const std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), &::closedir);
  if (!proc) return ids;
  while (const dirent* entry = ::readdir(proc.get())) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    // "self" parses as 0 and is dropped; the end check rejects names with other characters after
    // the digits.
    if (pid > 0 && *end == '\0') ids.push_back(static_cast<pid_t>(pid));
  }
  return ids;
}

}  // namespace tarvelin::base
