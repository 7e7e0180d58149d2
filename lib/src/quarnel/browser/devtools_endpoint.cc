/*
 * Learns where a started browser listens by waiting for a small port file in its profile folder.
 * The waiter sets an inotify watch, then loops: read and parse the file, check that the process
 * still runs, sleep in poll until the folder changes, the process ends or time runs out. Parsing
 * is kept apart from waiting, and a file it rejects just means another round.
 */
#include "quarnel/browser/devtools_endpoint.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <fstream>

#include "base/unique_fd.h"

namespace tarvelin::browser {
namespace {

constexpr std::string_view kFileName = "DevToolsActivePort";
constexpr std::string_view kPathPrefix = "/devtools/browser/";
constexpr std::size_t kMaxFileBytes = 4096;

std::optional<DevToolsEndpoint> read_endpoint(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(kMaxFileBytes, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return parse_devtools_active_port(text);
}

// Rounds down to whole milliseconds and never goes below 0, since a negative timeout would make
// poll wait forever. The cap of 60000 keeps the value within int; a longer wait is made of several
// polls.
int remaining_millis(Deadline deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, 60000));
}

}  // namespace

std::optional<DevToolsEndpoint> parse_devtools_active_port(std::string_view text) {
  const auto line_end = text.find('\n');
  if (line_end == std::string_view::npos) return std::nullopt;
  const std::string_view port_text = text.substr(0, line_end);
  std::string_view path = text.substr(line_end + 1);
  while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.remove_suffix(1);
  unsigned port = 0;
  const auto [end, error] =
      std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  // from_chars takes no sign or leading space, and the end check refuses trailing characters:
  // "9222" passes, while "9222\r", "0" and "70000" do not.
  if (error != std::errc() || end != port_text.data() + port_text.size() || port == 0 ||
      port > 65535) {
    return std::nullopt;
  }
  if (!path.starts_with(kPathPrefix) || path.size() == kPathPrefix.size()) return std::nullopt;
  const bool visible =
      std::all_of(path.begin(), path.end(), [](char c) { return c > 0x20 && c < 0x7f; });
  if (!visible) return std::nullopt;
  return DevToolsEndpoint{static_cast<std::uint16_t>(port), std::string(path)};
}

BrowserResult<DevToolsEndpoint> wait_for_devtools_endpoint(const std::filesystem::path& profile,
                                                           const BrowserProcess& process,
                                                           Deadline deadline) {
  const std::filesystem::path file = profile / kFileName;
  // Non-blocking, so that the draining loop below ends on an empty queue instead of hanging. Left
  // undrained, the descriptor would stay readable and poll would return at once.
  const base::UniqueFd watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!watch.valid() ||
      ::inotify_add_watch(watch.get(), profile.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
    return BrowserError{"Could not watch the browser's profile folder " + profile.string()};
  }
  for (;;) {
    // Read after the watch is in place, so a file written meanwhile is not missed.
    if (auto endpoint = read_endpoint(file)) return std::move(*endpoint);
    // Checked after the file, so an endpoint already written is returned even if the process has
    // since ended.
    if (process.exited()) return BrowserError{"The browser exited while starting"};
    std::array<pollfd, 2> ready{{{watch.get(), POLLIN, 0}, {process.exit_descriptor(), POLLIN, 0}}};
    const int polled = ::poll(ready.data(), ready.size(), remaining_millis(deadline));
    if (polled < 0 && errno != EINTR) return BrowserError{"Could not wait for the browser"};
    // A poll that returns 0 before the deadline, because of the cap or the rounding, goes round
    // again.
    if (polled == 0 && std::chrono::steady_clock::now() >= deadline) {
      return BrowserError{"The browser did not open its DevTools port in time"};
    }
    // Drain the events; which file changed does not matter.
    std::array<char, 4096> events;
    while (::read(watch.get(), events.data(), events.size()) > 0) {
    }
  }
}

}  // namespace tarvelin::browser
