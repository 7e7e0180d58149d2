#include "support/own_mount_namespace.h"

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>

namespace tarvelin::testing {

std::string system_failure(const std::string& step) { return step + ": " + std::strerror(errno); }

std::string enter_own_mount_namespace() {
  if (::unshare(CLONE_NEWNS) != 0) return system_failure("unshare(CLONE_NEWNS)");
  // Private first, so that no mount below reaches the namespace the process came from.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return system_failure("making / private");
  }
  return {};
}

std::string lay_over(const std::filesystem::path& source, const std::filesystem::path& target) {
  if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    return system_failure("binding " + target.string());
  }
  return {};
}

}  // namespace tarvelin::testing
