#include "quarnel/browser/browser_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "base/process_ids.h"

namespace tarvelin::browser {
namespace {

using base::UniqueFd;
using std::chrono::steady_clock;

constexpr std::size_t kErrorOutputTail = 4096;
// How long stop() waits for killed processes to be gone; SIGKILL takes effect within
// milliseconds unless a process is stuck in the kernel.
constexpr std::chrono::milliseconds kStopWait{3000};
constexpr std::chrono::milliseconds kSweepInterval{5};

// The steps of the child before the program runs; a failed one is reported to the parent
// through the status pipe with its errno.
enum ChildStep : int { kGroups = 1, kGid, kUid, kExec };

const char* step_text(int step) {
  switch (step) {
    case kGroups:
      return "dropping supplementary groups";
    case kGid:
      return "changing group";
    case kUid:
      return "changing user";
    default:
      return "running the program";
  }
}

int pidfd_open(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

bool pidfd_kill(int pidfd) {
  return ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0) == 0;
}

// Everything the child needs, built before fork: after fork the child may only make
// async-signal-safe calls, so it allocates nothing.
struct ChildPlan {
  std::vector<std::string> argv_storage;
  std::vector<std::string> env_storage;
  std::vector<char*> argv;
  std::vector<char*> envp;
  int null_fd = -1;
  int error_fd = -1;
  int status_fd = -1;
  pid_t parent = 0;
  BrowserAccount account;
};

void close_from(int first, int last) {
  if (first > last) return;
  if (::syscall(SYS_close_range, first, last, 0) == 0) return;
  for (int fd = first; fd <= std::min(last, 65535); ++fd) ::close(fd);
}

[[noreturn]] void report_and_exit(int status_fd, int step) {
  const int report[2] = {step, errno};
  [[maybe_unused]] const ssize_t written = ::write(status_fd, report, sizeof report);
  ::_exit(127);
}

[[noreturn]] void run_child(const ChildPlan& plan) {
  ::setpgid(0, 0);
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) {
    if (signal != SIGKILL && signal != SIGSTOP) ::sigaction(signal, &default_action, nullptr);
  }
  ::dup2(plan.null_fd, STDIN_FILENO);
  ::dup2(plan.null_fd, STDOUT_FILENO);
  ::dup2(plan.error_fd, STDERR_FILENO);
  // Only the three standard streams and the status pipe (closed by exec) stay open.
  close_from(3, plan.status_fd - 1);
  close_from(plan.status_fd + 1, ~0U >> 1);
  if (plan.account.switch_user) {
    // Raw system calls: in the child of a threaded process, glibc's wrappers would try to
    // change the credentials of threads that exist only in the parent.
    if (::syscall(SYS_setgroups, 0, nullptr) != 0) report_and_exit(plan.status_fd, kGroups);
    const gid_t gid = plan.account.gid;
    if (::syscall(SYS_setresgid, gid, gid, gid) != 0) report_and_exit(plan.status_fd, kGid);
    const uid_t uid = plan.account.uid;
    if (::syscall(SYS_setresuid, uid, uid, uid) != 0) report_and_exit(plan.status_fd, kUid);
  }
  // Set after the change of user, which clears it: the browser dies with the thread that
  // started it, even when this process is killed without a chance to stop it.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != plan.parent) ::_exit(127);
  ::execve(plan.argv[0], plan.argv.data(), plan.envp.data());
  report_and_exit(plan.status_fd, kExec);
}

std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// A descriptor at 3 or above: the child puts the standard streams on 0 to 2 without closing
// one it still needs.
UniqueFd above_standard_streams(int fd) {
  if (fd < 0 || fd > STDERR_FILENO) return UniqueFd(fd);
  UniqueFd low(fd);
  return UniqueFd(::fcntl(low.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
}

int remaining_millis(Deadline deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady_clock::now());
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, 60000));
}

// The child's report: nothing (the program runs) or a failed step and its errno.
std::optional<std::pair<int, int>> read_child_report(int status_fd, Deadline deadline) {
  int report[2] = {0, 0};
  std::size_t got = 0;
  while (got < sizeof report) {
    pollfd ready{status_fd, POLLIN, 0};
    const int polled = ::poll(&ready, 1, remaining_millis(deadline));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return std::pair{kExec, ETIMEDOUT};
    const ssize_t n = ::read(status_fd, reinterpret_cast<char*>(report) + got, sizeof report - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got < sizeof report) return std::nullopt;
  return std::pair{report[0], report[1]};
}

std::string read_file(const std::filesystem::path& path, std::size_t limit) {
  std::ifstream in(path, std::ios::binary);
  std::string text;
  text.resize(limit);
  in.read(text.data(), static_cast<std::streamsize>(limit));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

// A process of /proc that may belong to the browser: alive (not a zombie), in the browser's
// group or carrying its marker on the command line.
struct ProcessEntry {
  pid_t pid;
  bool alive;
  pid_t group;
};

std::optional<ProcessEntry> read_entry(pid_t pid) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat", 512);
  // "pid (comm) state ppid pgrp ..."; comm may hold blanks and parentheses.
  const auto close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return std::nullopt;
  const char state = stat[close + 2];
  pid_t parent = 0, group = 0;
  if (std::sscanf(stat.c_str() + close + 3, "%d %d", &parent, &group) != 2) return std::nullopt;
  return ProcessEntry{pid, state != 'Z' && state != 'X', group};
}

bool carries_marker(pid_t pid, const std::string& marker) {
  const std::string command_line = read_file("/proc/" + std::to_string(pid) + "/cmdline", 65536);
  return command_line.find(marker) != std::string::npos;
}

// Kills every live process of `uid` in `group` or with `marker` on its command line; true
// when none was found.
bool sweep(uid_t uid, pid_t group, const std::string& marker) {
  bool none = true;
  for (const pid_t pid : base::process_ids()) {
    struct stat owner {};
    const std::string folder = "/proc/" + std::to_string(pid);
    if (::stat(folder.c_str(), &owner) != 0 || owner.st_uid != uid) continue;
    const auto process = read_entry(pid);
    if (!process || !process->alive) continue;
    if (process->group != group && !carries_marker(pid, marker)) continue;
    none = false;
    // Checked once more through a pidfd, so a number reused meanwhile is never signalled.
    const UniqueFd handle(pidfd_open(pid));
    if (!handle.valid()) continue;
    const auto again = read_entry(pid);
    if (again && again->alive && (again->group == group || carries_marker(pid, marker))) {
      pidfd_kill(handle.get());
    }
  }
  return none;
}

}  // namespace

BrowserResult<BrowserProcess> BrowserProcess::start(const ProcessSpec& spec, Deadline deadline) {
  const std::string program = spec.executable.string();
  auto failure = [&](const std::string& what, int error) {
    return BrowserError{"Could not start the browser " + program + ": " + what + ": " +
                        std::system_category().message(error)};
  };

  ChildPlan plan;
  plan.argv_storage.push_back(program);
  plan.argv_storage.insert(plan.argv_storage.end(), spec.arguments.begin(), spec.arguments.end());
  plan.env_storage = spec.environment;
  plan.argv = pointers_to(plan.argv_storage);
  plan.envp = pointers_to(plan.env_storage);
  plan.account = spec.account;
  plan.parent = ::getpid();

  const UniqueFd null_fd = above_standard_streams(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (!null_fd.valid()) return failure("/dev/null", errno);
  UniqueFd error_fd = above_standard_streams(::memfd_create("browser-stderr", MFD_CLOEXEC));
  if (!error_fd.valid()) return failure("standard error", errno);
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return failure("status pipe", errno);
  const UniqueFd status_read = above_standard_streams(pipe_fds[0]);
  UniqueFd status_write = above_standard_streams(pipe_fds[1]);
  if (!status_read.valid() || !status_write.valid()) return failure("status pipe", errno);
  plan.null_fd = null_fd.get();
  plan.error_fd = error_fd.get();
  plan.status_fd = status_write.get();

  const pid_t pid = ::fork();
  if (pid < 0) return failure("fork", errno);
  if (pid == 0) run_child(plan);

  // Also set here, so the group exists before anything can signal it.
  ::setpgid(pid, pid);
  status_write.reset();
  UniqueFd exit_fd(pidfd_open(pid));
  const int pidfd_error = errno;
  BrowserProcess process(pid, std::move(exit_fd), std::move(error_fd), spec.account.uid,
                         spec.marker);
  if (!process.exit_fd_.valid()) return failure("watching the process", pidfd_error);
  if (const auto report = read_child_report(status_read.get(), deadline)) {
    process.stop();
    return failure(step_text(report->first), report->second);
  }
  return process;
}

BrowserProcess::BrowserProcess(BrowserProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      exit_fd_(std::move(other.exit_fd_)),
      error_output_(std::move(other.error_output_)),
      uid_(other.uid_),
      marker_(std::move(other.marker_)) {}

BrowserProcess& BrowserProcess::operator=(BrowserProcess&& other) noexcept {
  if (this != &other) {
    stop();
    pid_ = std::exchange(other.pid_, -1);
    exit_fd_ = std::move(other.exit_fd_);
    error_output_ = std::move(other.error_output_);
    uid_ = other.uid_;
    marker_ = std::move(other.marker_);
  }
  return *this;
}

BrowserProcess::~BrowserProcess() { stop(); }

bool BrowserProcess::exited() const {
  if (pid_ < 0) return true;
  pollfd ready{exit_fd_.get(), POLLIN, 0};
  return ::poll(&ready, 1, 0) > 0;
}

std::string BrowserProcess::error_output() const {
  struct stat info {};
  if (!error_output_.valid() || ::fstat(error_output_.get(), &info) != 0) return {};
  const auto size = static_cast<std::size_t>(info.st_size);
  const std::size_t length = std::min(size, kErrorOutputTail);
  std::string tail(length, '\0');
  const ssize_t got =
      ::pread(error_output_.get(), tail.data(), length, static_cast<off_t>(size - length));
  tail.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return tail;
}

void BrowserProcess::stop() noexcept {
  if (pid_ < 0) return;
  const pid_t pid = std::exchange(pid_, -1);
  // The group is signalled while the program is not yet reaped: until then its number cannot
  // be reused, so the signal reaches no stranger.
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
  const Deadline deadline = steady_clock::now() + kStopWait;
  pollfd ready{exit_fd_.get(), POLLIN, 0};
  while (::poll(&ready, 1, remaining_millis(deadline)) < 0 && errno == EINTR) {
  }
  // Swept before the program is reaped, for the same reason.
  try {
    while (!sweep(uid_, pid, marker_) && steady_clock::now() < deadline) {
      std::this_thread::sleep_for(kSweepInterval);
    }
  } catch (...) {
    // Out of memory while reading /proc: the group has been killed all the same.
  }
  ::waitpid(pid, nullptr, WNOHANG);
  exit_fd_.reset();
  error_output_.reset();
}

}  // namespace tarvelin::browser
