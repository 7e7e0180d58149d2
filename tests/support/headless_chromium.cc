/*
 * Starts Chromium as a child process on a local page, collects the DOM it prints through a pipe,
 * and copies its screenshot to the caller's path. The steps depend on each other: a scratch folder
 * is made ready for the browser's user, arguments and environment are built, the child is spawned,
 * its output is read to the end or a deadline, and only then is it reaped and the picture copied.
 * Each failure returns early with ok false and a reason in error.
 */
#include "support/headless_chromium.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <system_error>
#include <vector>

#include "support/temp_dir.h"

namespace tarvelin::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kChromium = "/usr/bin/chromium";
constexpr auto kTimeout = std::chrono::seconds(90);

const char* runuser_path() {
  for (const char* path : {"/usr/sbin/runuser", "/sbin/runuser", "/usr/bin/runuser"}) {
    if (access(path, X_OK) == 0) return path;
  }
  return nullptr;
}

// Reads the child's output until it closes or the deadline passes.
bool read_until_closed(int fd, std::string& out, std::chrono::steady_clock::time_point deadline) {
  char chunk[65536];
  for (;;) {
    // Worked out anew on each pass, so interrupted or partial reads do not extend the deadline.
    // Less than a millisecond left truncates to 0 and counts as passed.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd entry{fd, POLLIN, 0};
    const int ready = poll(&entry, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    // A hang-up makes poll ready too, and read then returns 0 once the pipe is empty.
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return true;
    out.append(chunk, static_cast<std::size_t>(got));
  }
}

}  // namespace

fs::path screenshot_folder() {
  fs::path folder = fs::path(TARVELIN_BINARY_DIR) / "screenshots";
  fs::create_directories(folder);
  return folder;
}

BrowserView view_in_chromium(const fs::path& page, const fs::path& screenshot, int height) {
  BrowserView view;
  if (access(kChromium, X_OK) != 0) {
    view.error = "Chromium is not installed (run scripts/install-deps)";
    return view;
  }
  // The browser's profile and its screenshot live in a folder its user may write.
  TempDir work;
  const bool as_root = geteuid() == 0;
  if (as_root) {
    const passwd* nobody = getpwnam("nobody");
    // The browser will run as nobody and must be able to write its profile and picture here.
    if (nobody == nullptr || chown(work.path().c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
      view.error = "cannot hand the browser's folder to the user nobody";
      return view;
    }
  }
  const fs::path shot = work.path() / "shot.png";
  const std::string home = "HOME=" + work.path().string();
  std::vector<std::string> args;
  if (as_root) {
    const char* runuser = runuser_path();
    if (runuser == nullptr) {
      view.error = "runuser is missing, so the browser cannot run unprivileged";
      return view;
    }
    args = {runuser, "-u", "nobody", "--"};
  }
  for (std::string arg :
       {std::string(kChromium), std::string("--headless"), std::string("--disable-gpu"),
        std::string("--no-first-run"), std::string("--disable-background-networking"),
        std::string("--disable-component-update"), std::string("--disable-sync"),
        std::string("--disable-extensions"), std::string("--mute-audio"),
        std::string("--no-default-browser-check"), std::string("--hide-scrollbars"),
        // Reports link to the crawled site's hosts: every host but the loopback test server
        // fails at once, so the browser stays on the machine and never waits for a lookup.
        std::string("--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"),
        "--user-data-dir=" + (work.path() / "profile").string(),
        "--window-size=1280," + std::to_string(height), "--screenshot=" + shot.string(),
        std::string("--dump-dom"), "file://" + page.string()}) {
    args.push_back(std::move(arg));
  }
  std::vector<char*> argv;
  // argv points into the strings of args, so args must not change from here until the spawn.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::string path_var = "PATH=/usr/bin:/bin";
  std::string home_var = home;
  char* envp[] = {path_var.data(), home_var.data(), nullptr};

  int pipe_fds[2];
  // O_CLOEXEC closes both original ends in the child at exec. The copy that dup2 puts on standard
  // output does not carry the flag, so that one survives.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    view.error = "pipe failed";
    return view;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's own write end has to go, or the pipe would never report its end and each run
  // would last until the deadline.
  close(pipe_fds[1]);
  if (spawned != 0) {
    close(pipe_fds[0]);
    view.error = "cannot start " + args[0] + ": " + std::generic_category().message(spawned);
    return view;
  }
  const bool closed =
      read_until_closed(pipe_fds[0], view.dom, std::chrono::steady_clock::now() + kTimeout);
  close(pipe_fds[0]);
  // runuser hands a termination on to the browser.
  if (!closed) kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!closed) {
    view.error = "the browser did not finish in time";
    return view;
  }
  std::error_code error;
  // Success is judged by what the browser left: a missing picture fails here, an empty DOM below.
  fs::copy_file(shot, screenshot, fs::copy_options::overwrite_existing, error);
  if (error) {
    view.error = "no screenshot: " + error.message();
    return view;
  }
  view.ok = !view.dom.empty();
  if (!view.ok) view.error = "the browser wrote no DOM";
  return view;
}

}  // namespace tarvelin::testing
