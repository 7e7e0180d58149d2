/*
 * Redirects a process's name lookup by mounting its own hosts and resolver files over the
 * system's. Both files are written first, then the private mount namespace is entered, and only
 * then are they laid over, so the mounts stay within it.
 */
#include "support/private_names.h"

#include <sys/mount.h>

#include <fstream>

#include "support/own_mount_namespace.h"

namespace tarvelin::testing {
namespace {

bool write_file(const std::filesystem::path& file, const std::string& contents) {
  std::ofstream out(file);
  out << contents;
  return static_cast<bool>(out);
}

}  // namespace

std::string use_private_names(const std::vector<std::string>& names,
                              const std::filesystem::path& folder) {
  // For a single name "a.test" the file holds two lines, localhost and a.test, both at 127.0.0.1.
  std::string hosts = "127.0.0.1 localhost\n";
  for (const std::string& name : names) hosts += "127.0.0.1 " + name + "\n";
  const std::filesystem::path hosts_file = folder / "hosts";
  const std::filesystem::path resolver_file = folder / "resolv.conf";
  if (!write_file(hosts_file, hosts) ||
      !write_file(resolver_file, "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n")) {
    return "cannot write the name files in " + folder.string();
  }
  if (std::string entered = enter_own_mount_namespace(); !entered.empty()) return entered;
  if (std::string laid = lay_over(hosts_file, "/etc/hosts"); !laid.empty()) return laid;
  return lay_over(resolver_file, "/etc/resolv.conf");
}

// Call it after `use_private_names` has succeeded; otherwise the mount lands in the namespace the
// process shares with others.
std::string hide_proc() {
  if (::mount("none", "/proc", "tmpfs", 0, "size=16k") != 0) return system_failure("hiding /proc");
  return {};
}

}  // namespace tarvelin::testing
