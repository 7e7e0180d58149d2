#include "support/private_names.h"

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace tarvelin::testing {
namespace {

std::string failure(const std::string& step) { return step + ": " + std::strerror(errno); }

bool write_file(const std::filesystem::path& file, const std::string& contents) {
  std::ofstream out(file);
  out << contents;
  return static_cast<bool>(out);
}

}  // namespace

std::string use_private_names(const std::vector<std::string>& names,
                              const std::filesystem::path& folder) {
  std::string hosts = "127.0.0.1 localhost\n";
  for (const std::string& name : names) hosts += "127.0.0.1 " + name + "\n";
  const std::filesystem::path hosts_file = folder / "hosts";
  const std::filesystem::path resolver_file = folder / "resolv.conf";
  if (!write_file(hosts_file, hosts) ||
      !write_file(resolver_file, "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n")) {
    return "cannot write the name files in " + folder.string();
  }
  if (::unshare(CLONE_NEWNS) != 0) return failure("unshare(CLONE_NEWNS)");
  // Private first, so that no mount below reaches the namespace the process came from.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return failure("making / private");
  }
  if (::mount(hosts_file.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0) {
    return failure("binding /etc/hosts");
  }
  if (::mount(resolver_file.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) {
    return failure("binding /etc/resolv.conf");
  }
  return {};
}

std::string hide_proc() {
  if (::mount("none", "/proc", "tmpfs", 0, "size=16k") != 0) return failure("hiding /proc");
  return {};
}

}  // namespace tarvelin::testing
