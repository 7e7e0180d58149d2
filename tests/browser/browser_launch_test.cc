// Launching the browser: how it runs (unprivileged, sandboxed, with nothing of this process's
// environment), and what a launch that cannot work says and leaves behind.
#include "quarnel/browser/browser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/browser_check.h"
#include "support/temp_dir.h"

namespace tarvelin::browser {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Reads to the end of the stream instead of asking for a size first, because files under /proc
// report a size of zero. A file that cannot be opened gives an empty string.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Entries in /proc's cmdline and environ end with a NUL. getline drops that terminator and adds no
// empty part after the last one, so "a\0b\0" gives two parts.
std::vector<std::string> split_nul(const std::string& text) {
  std::vector<std::string> parts;
  std::istringstream in(text);
  for (std::string part; std::getline(in, part, '\0');) parts.push_back(part);
  return parts;
}

// Gives the first word after the field's name, which for "Uid" is the real user id, the first of
// four. Matching the colon too keeps "Seccomp" from finding "Seccomp_filters". The result is empty
// when the field is absent or the process is gone.
std::string status_field(pid_t pid, const std::string& name) {
  std::istringstream in(read_file("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(name + ":")) {
      std::istringstream fields(line.substr(name.size() + 1));
      std::string first;
      fields >> first;
      return first;
    }
  }
  return {};
}

// Run by an ordinary user, the browser is expected to keep that user's account. Run by root, it
// must have changed to "nobody", or to 65534 where no such account exists.
uid_t expected_browser_uid() {
  if (::geteuid() != 0) return ::geteuid();
  const passwd* nobody = ::getpwnam("nobody");
  return nobody != nullptr ? nobody->pw_uid : 65534;
}

// Stand-ins for a browser program, in a folder the browser's account can read.
class FakeBrowser {
 public:
  // When root runs the tests the browser has another account, which needs read and execute
  // permission on the folder to reach the script in it.
  FakeBrowser() {
    std::filesystem::permissions(
        dir_.path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                         std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                         std::filesystem::perms::others_exec);
  }

  // The interpreter line and the execute bits let the script be started directly like a real
  // program. Others need read permission as well, since the shell opens the script under the
  // browser's account.
  std::filesystem::path script(const std::string& name, const std::string& body) {
    const auto path = dir_.write(name, "#!/bin/sh\n" + body);
    std::filesystem::permissions(
        path, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                  std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                  std::filesystem::perms::others_exec);
    return path;
  }

 private:
  testing::TempDir dir_;
};

LaunchOptions options_for(const std::filesystem::path& program) {
  LaunchOptions options;
  options.executable = program;
  return options;
}

// The message has to carry the path, the step that failed and the system's own reason.
TEST(BrowserLaunch, AMissingProgramIsNamedInTheError) {
  auto launched = Browser::launch(options_for("/nonexistent/chromium"));
  ASSERT_FALSE(launched);
  EXPECT_EQ(launched.error().message,
            "Could not start the browser /nonexistent/chromium: running the program: No such "
            "file or directory");
}

// The script prints an unrelated error before the fatal one. The expected message picks the
// sandbox line, cuts its log prefix and leaves out the advice to try --no-sandbox.
TEST(BrowserLaunch, ASandboxThatCannotStartIsReportedAsSuch) {
  FakeBrowser fake;
  const auto program = fake.script(
      "chromium",
      "echo '[1:1:0101/000000.000000:ERROR:bus.cc(405)] Failed to connect to the bus' >&2\n"
      "echo '[1:1:0101/000000.000000:FATAL:zygote_host_impl_linux.cc(127)] No usable sandbox! "
      "Update your kernel. If you want to live dangerously, try --no-sandbox.' >&2\n"
      "exit 1\n");
  auto launched = Browser::launch(options_for(program));
  ASSERT_FALSE(launched);
  EXPECT_EQ(launched.error().message,
            "The browser's sandbox cannot start on this machine, so no page is rendered: No usable "
            "sandbox! (the sandbox needs unprivileged user namespaces, or Chromium's setuid "
            "sandbox helper)");
}

// What the program wrote to stderr becomes the reason; its exit status 3 does not appear.
TEST(BrowserLaunch, AProgramThatExitsGivesItsLastWords) {
  FakeBrowser fake;
  const auto program = fake.script("chromium", "echo 'cannot open display' >&2\nexit 3\n");
  auto launched = Browser::launch(options_for(program));
  ASSERT_FALSE(launched);
  EXPECT_EQ(launched.error().message, "The browser exited while starting: cannot open display");
}

// The script stays alive but never offers a DevTools endpoint, so only the time-out can end the
// launch. The 500 ms must show up in the message; the 10 seconds merely leave room for a busy
// machine.
TEST(BrowserLaunch, AProgramThatNeverAnswersIsEndedAtTheTimeOut) {
  FakeBrowser fake;
  const auto program = fake.script("chromium", "while :; do sleep 0.05; done\n");
  LaunchOptions options = options_for(program);
  options.timeouts.launch = std::chrono::milliseconds(500);
  const auto start = std::chrono::steady_clock::now();
  auto launched = Browser::launch(options);
  ASSERT_FALSE(launched);
  EXPECT_EQ(launched.error().message, "The browser did not start within 500 ms");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  // A failed launch returns no Browser to ask for a process id, so the search goes by the script's
  // path, with -1 in place of the id.
  EXPECT_THAT(testing::live_browser_processes(-1, program.string()), ::testing::IsEmpty());
}

TEST(BrowserLaunch, RunsUnprivilegedSandboxedAndWithoutThisProcesssEnvironment) {
  TARVELIN_REQUIRE_BROWSER_OR_SKIP();
  ::setenv("OPENAI_API_KEY", "sk-must-not-leak", 1);
  // The variable is set only around the launch and removed before the first assertion, so a
  // failure cannot leave it behind for later tests.
  auto launched = Browser::launch({});
  ::unsetenv("OPENAI_API_KEY");
  ASSERT_TRUE(launched) << launched.error().message;
  // Both are kept now, because the Browser is moved from and destroyed before the last checks use
  // them.
  const pid_t pid = launched->process_id();
  const std::filesystem::path folder = launched->folder();

  EXPECT_EQ(status_field(pid, "Uid"), std::to_string(expected_browser_uid()));
  std::vector<std::string> environment =
      split_nul(read_file("/proc/" + std::to_string(pid) + "/environ"));
  // Sorted because the order of the variables is no part of the contract. The comparison is for
  // equality, so one extra inherited variable fails the test.
  std::sort(environment.begin(), environment.end());
  EXPECT_EQ(environment, (std::vector<std::string>{"HOME=" + folder.string(), "PATH=/usr/bin:/bin",
                                                   "TMPDIR=" + (folder / "tmp").string()}));
  const auto arguments = split_nul(read_file("/proc/" + std::to_string(pid) + "/cmdline"));
  EXPECT_THAT(arguments, ::testing::Not(::testing::Contains(HasSubstr("no-sandbox"))));

  // A page's renderer runs in the sandbox: its own user namespace and a seccomp filter.
  auto tab = launched->new_tab();
  ASSERT_TRUE(tab) << tab.error().message;
  ASSERT_TRUE(tab->navigate("about:blank"));
  // Without this flag the test would pass if the loop met no renderer at all, as the checks inside
  // it would never run.
  bool sandboxed_renderer = false;
  for (const pid_t process : testing::live_browser_processes(pid, folder.string())) {
    const std::string command_line = read_file("/proc/" + std::to_string(process) + "/cmdline");
    if (command_line.find("--type=renderer") == std::string::npos) continue;
    // The link's text identifies the namespace, so two different texts mean two different user
    // namespaces.
    const auto own_namespace = std::filesystem::read_symlink("/proc/self/ns/user");
    const auto its_namespace =
        std::filesystem::read_symlink("/proc/" + std::to_string(process) + "/ns/user");
    EXPECT_NE(its_namespace, own_namespace);
    // In /proc status, 2 means a seccomp filter is active; 0 is off and 1 is strict mode.
    EXPECT_EQ(status_field(process, "Seccomp"), "2");
    sandboxed_renderer = true;
  }
  EXPECT_TRUE(sandboxed_renderer);

  { Browser ended = std::move(*launched); }
  // The block above has destroyed the Browser, which must have ended its processes and removed its
  // folder by the time it returns.
  EXPECT_THAT(testing::live_browser_processes(pid, folder.string()), ::testing::IsEmpty());
  EXPECT_FALSE(std::filesystem::exists(folder));
}

}  // namespace
}  // namespace tarvelin::browser
