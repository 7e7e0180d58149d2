// One started browser program and every process it starts in turn. The program runs from an
// argument vector (never through a shell) with exactly the environment given, in a process
// group of its own, as the account given; its standard error is kept for the diagnosis of a
// failed start. stop() (also run by the destructor) kills the group and every stray process
// that carries the browser's marker, and returns once they are gone, so no browser process
// outlives its owner.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/unique_fd.h"
#include "quarnel/browser/browser_account.h"
#include "quarnel/browser/browser_error.h"

namespace tarvelin::browser {

struct ProcessSpec {
  std::filesystem::path executable;
  // What follows the program name on its command line.
  std::vector<std::string> arguments;
  // The whole environment, "NAME=value" each; nothing of this process's own is passed on.
  std::vector<std::string> environment;
  BrowserAccount account;
  // A text found in the command line of every process the browser starts (its profile
  // folder): processes that leave the group (a crash handler starts its own session) are
  // found by it.
  std::string marker;
};

class BrowserProcess {
 public:
  // Fails when the program cannot be started (missing, not executable, the account cannot be
  // taken on).
  static BrowserResult<BrowserProcess> start(const ProcessSpec& spec, Deadline deadline);

  BrowserProcess(BrowserProcess&& other) noexcept;
  BrowserProcess& operator=(BrowserProcess&& other) noexcept;
  ~BrowserProcess();

  pid_t id() const noexcept { return pid_; }
  // Becomes readable once the program has exited.
  int exit_descriptor() const noexcept { return exit_fd_.get(); }
  // Whether the program has exited, without waiting.
  bool exited() const;
  // The end of what the program wrote to its standard error (at most a few KB).
  std::string error_output() const;

  // Ends the program and its processes. Idempotent.
  void stop() noexcept;

 private:
  BrowserProcess(pid_t pid, base::UniqueFd exit_fd, base::UniqueFd error_output, uid_t uid,
                 std::string marker)
      : pid_(pid),
        exit_fd_(std::move(exit_fd)),
        error_output_(std::move(error_output)),
        uid_(uid),
        marker_(std::move(marker)) {}

  pid_t pid_ = -1;  // -1 once stopped
  base::UniqueFd exit_fd_;
  base::UniqueFd error_output_;
  uid_t uid_ = 0;
  std::string marker_;
};

}  // namespace tarvelin::browser
