// The browser controller: launches a headless Chromium-family browser and drives it over its
// DevTools protocol. A Browser owns its program, every process that program starts, the
// private profile folder it runs in and the DevTools connection; destroying it ends all of
// them, whatever state the browser is in.
//
// The browser always runs headless, with its sandbox on (never --no-sandbox), from an argument
// vector, with a clean environment (nothing of this process's environment reaches it, API keys
// included) and a fresh profile. A process running as root starts it as the unprivileged
// account "nobody", since Chromium's sandbox does not run as root. It is shut off from the
// network services it would call by itself (updates, sync, crash reports), which on a closed
// network would only stall it.
//
// Every wait has a time-out: the launch, each DevTools command and each page wait.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quarnel/browser/browser_error.h"
#include "quarnel/browser/browser_timeouts.h"
#include "quarnel/browser/tab.h"

namespace tarvelin::browser {

struct LaunchOptions {
  // Appended to the controller's own command-line arguments.
  std::vector<std::string> arguments;
  // The browser program; when absent, the first installed one of the usual places.
  std::optional<std::filesystem::path> executable;
  BrowserTimeouts timeouts;
};

// The installed browser program, or an error naming the places searched.
BrowserResult<std::filesystem::path> find_browser_executable();

class Browser {
 public:
  // Fails when no browser is installed, it cannot be started, it cannot start its sandbox on
  // this machine, or it does not answer in time; the error says which.
  static BrowserResult<Browser> launch(const LaunchOptions& options);

  Browser(Browser&& other) noexcept;
  Browser& operator=(Browser&& other) noexcept;
  ~Browser();

  // A new tab showing a blank page.
  BrowserResult<Tab> new_tab();

  // The browser program's process id (also its process group).
  pid_t process_id() const;
  // Its private folder: every process the browser starts names it on its command line.
  const std::filesystem::path& folder() const;

 private:
  struct State;
  explicit Browser(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace tarvelin::browser
