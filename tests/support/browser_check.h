// For tests that drive a real headless browser: whether one can run here, and what is left of
// it in the process table.
#pragma once

#include <sys/types.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace tarvelin::testing {

// Why no browser can be launched on this machine (not installed, or it cannot start), or
// nothing when one can. Decided once per test program. Tests that need a browser skip with
// this reason, except where TARVELIN_REQUIRE_BROWSER is set (CI, which installs one): there
// a missing browser fails the test instead.
std::optional<std::string> browser_unavailable();

// Live processes (zombies left out) in process group `group` or with `marker` on their command
// line.
std::vector<pid_t> live_browser_processes(pid_t group, const std::string& marker);

}  // namespace tarvelin::testing

// Skips the test, or fails it where a browser is required, when none can be launched.
#define TARVELIN_REQUIRE_BROWSER_OR_SKIP()                                    \
  do {                                                                        \
    if (const auto reason = ::tarvelin::testing::browser_unavailable()) {     \
      if (::getenv("TARVELIN_REQUIRE_BROWSER") != nullptr) FAIL() << *reason; \
      GTEST_SKIP() << *reason;                                                \
    }                                                                         \
  } while (false)
