// The account the browser runs under. Chromium keeps its sandbox only when it does not run as
// root, so a process running as root starts the browser as the unprivileged account "nobody";
// any other process starts it as itself.
#pragma once

#include <sys/types.h>

#include "quarnel/browser/browser_error.h"

namespace tarvelin::browser {

struct BrowserAccount {
  uid_t uid = 0;
  gid_t gid = 0;
  // The browser's process changes to uid and gid (and drops every supplementary group)
  // before it starts the program.
  bool switch_user = false;
};

// Fails only for root when the system has no "nobody" account.
BrowserResult<BrowserAccount> browser_account();

}  // namespace tarvelin::browser
