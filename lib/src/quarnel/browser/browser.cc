#include "quarnel/browser/browser.h"

#include <unistd.h>

#include <array>
#include <sstream>
#include <utility>

#include "quarnel/browser/browser_account.h"
#include "quarnel/browser/browser_process.h"
#include "quarnel/browser/devtools_connection.h"
#include "quarnel/browser/devtools_endpoint.h"
#include "quarnel/browser/profile_folder.h"

namespace tarvelin::browser {
namespace {

// Where Chromium-family browsers install their program itself, best first. Debian's old
// headless shell (chromium-headless-shell) starts in about a third of the time of the full
// browser and with about a quarter of its CPU, for the same rendering engine. The launchers in
// /usr/bin are shell scripts (Debian's also exports API keys into the browser's environment),
// so the program is started directly.
constexpr std::array<const char*, 4> kExecutables = {
    "/usr/lib/chromium/chromium-headless-shell",
    "/usr/lib/chromium/chromium",
    "/usr/lib/chromium-browser/chromium-browser",
    "/opt/google/chrome/chrome",
};

std::vector<std::string> controller_arguments(const ProfileFolder& folder) {
  return {
      "--headless",
      "--remote-debugging-port=0",
      "--user-data-dir=" + folder.profile().string(),
      "--no-first-run",
      "--no-default-browser-check",
      // The browser's own calls home (updates, sync, field trials, crash uploads) would only
      // stall it on a closed network and have no place in an audit.
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--disable-breakpad",
      "--disable-crash-reporter",
      "--disable-extensions",
      "--disable-default-apps",
      "--disable-gpu",
      "--mute-audio",
      "--password-store=basic",
  };
}

std::vector<std::string> clean_environment(const ProfileFolder& folder) {
  return {
      "HOME=" + folder.root().string(),
      "TMPDIR=" + folder.temp().string(),
      "PATH=/usr/bin:/bin",
  };
}

// The last line of the browser's error output, without its log prefix
// ("[pid:tid:time:LEVEL:file(line)] "); with `fatal_topic`, the last fatal line that mentions it.
std::string reported_line(const std::string& output, std::string_view fatal_topic = {}) {
  std::istringstream lines(output);
  std::string found;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;
    bool fatal = false;
    if (line.front() == '[') {
      const auto close = line.find("] ");
      if (close != std::string::npos) {
        fatal = line.substr(0, close).find(":FATAL:") != std::string::npos;
        line.erase(0, close + 2);
      }
    }
    if (fatal_topic.empty() || (fatal && line.find(fatal_topic) != std::string::npos)) {
      found = std::move(line);
    }
  }
  return found;
}

// Up to the end of its first sentence: Chromium's sandbox message goes on to suggest turning
// the sandbox off, which this controller never does.
std::string first_sentence(std::string line) {
  const auto end = line.find_first_of(".!");
  if (end != std::string::npos) line.erase(end + 1);
  return line;
}

BrowserError start_failure(const BrowserProcess& process) {
  const std::string output = process.error_output();
  if (std::string line = first_sentence(reported_line(output, "sandbox")); !line.empty()) {
    return BrowserError{
        "The browser's sandbox cannot start on this machine, so no page is rendered: " + line +
        " (the sandbox needs unprivileged user namespaces, or Chromium's setuid sandbox helper)"};
  }
  const std::string last = reported_line(output);
  return BrowserError{"The browser exited while starting" +
                      (last.empty() ? std::string() : ": " + last)};
}

}  // namespace

BrowserResult<std::filesystem::path> find_browser_executable() {
  std::string searched;
  for (const char* candidate : kExecutables) {
    std::error_code ignored;
    if (std::filesystem::is_regular_file(candidate, ignored) && ::access(candidate, X_OK) == 0) {
      return std::filesystem::path(candidate);
    }
    searched += searched.empty() ? "" : ", ";
    searched += candidate;
  }
  return BrowserError{"No Chromium-family browser is installed (looked for " + searched + ")"};
}

struct Browser::State {
  // Destroyed in reverse order: the connection goes first, then every process, then the
  // folder the processes worked in.
  ProfileFolder folder;
  BrowserProcess process;
  std::shared_ptr<DevToolsConnection> connection;
  BrowserTimeouts timeouts;

  ~State() {
    if (connection) connection->close();
    process.stop();
  }
};

BrowserResult<Browser> Browser::launch(const LaunchOptions& options) {
  auto account = browser_account();
  if (!account) return std::move(account).error();
  std::filesystem::path executable;
  if (options.executable) {
    executable = *options.executable;
  } else {
    auto found = find_browser_executable();
    if (!found) return std::move(found).error();
    executable = std::move(*found);
  }
  auto folder = ProfileFolder::create(*account);
  if (!folder) return std::move(folder).error();

  ProcessSpec spec;
  spec.executable = executable;
  spec.arguments = controller_arguments(*folder);
  spec.arguments.insert(spec.arguments.end(), options.arguments.begin(), options.arguments.end());
  spec.arguments.push_back("about:blank");
  spec.environment = clean_environment(*folder);
  spec.account = *account;
  spec.marker = folder->root().string();

  const Deadline deadline = deadline_after(options.timeouts.launch);
  auto process = BrowserProcess::start(spec, deadline);
  if (!process) return std::move(process).error();
  auto state = std::unique_ptr<State>(
      new State{std::move(*folder), std::move(*process), nullptr, options.timeouts});

  auto endpoint = wait_for_devtools_endpoint(state->folder.profile(), state->process, deadline);
  if (!endpoint) {
    if (state->process.exited()) return start_failure(state->process);
    if (std::chrono::steady_clock::now() < deadline) return std::move(endpoint).error();
    return BrowserError{"The browser did not start within " +
                        std::to_string(options.timeouts.launch.count()) + " ms"};
  }
  auto connection = DevToolsConnection::open(*endpoint, deadline);
  if (!connection) return std::move(connection).error();
  state->connection = std::move(*connection);
  // Downloads a page starts would fill the disk until the browser ends; none is needed.
  auto denied =
      state->connection->call("Browser.setDownloadBehavior", {{"behavior", "deny"}}, "", deadline);
  if (!denied) return std::move(denied).error();
  return Browser(std::move(state));
}

Browser::Browser(std::unique_ptr<State> state) : state_(std::move(state)) {}
Browser::Browser(Browser&& other) noexcept = default;
Browser& Browser::operator=(Browser&& other) noexcept = default;
Browser::~Browser() = default;

BrowserResult<Tab> Browser::new_tab() { return Tab::open(state_->connection, state_->timeouts); }

pid_t Browser::process_id() const { return state_->process.id(); }

const std::filesystem::path& Browser::folder() const { return state_->folder.root(); }

}  // namespace tarvelin::browser
