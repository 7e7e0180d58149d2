/*
 * Chooses the user and group ids the browser starts with: the process's own effective ids, or, for
 * root, those of an unprivileged account from the user database.
 */
#include "quarnel/browser/browser_account.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace tarvelin::browser {
namespace {

constexpr const char* kUnprivilegedAccount = "nobody";

}  // namespace

BrowserResult<BrowserAccount> browser_account() {
  if (::geteuid() != 0) return BrowserAccount{::geteuid(), ::getegid(), false};
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when it knows no limit; 16384 bytes then serve instead.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwnam_r(kUnprivilegedAccount, &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr || found->pw_uid == 0) {
    return BrowserError{
        "The browser cannot run with its sandbox as root, and the unprivileged account \"nobody\" "
        "to run it under does not exist"};
  }
  return BrowserAccount{found->pw_uid, found->pw_gid, true};
}

}  // namespace tarvelin::browser
