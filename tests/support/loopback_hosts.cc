/*
 * Serves canned HTTP answers on many loopback ports from a single thread. The constructor opens
 * the listeners and then starts the thread, which loops over poll: it accepts connections, reads
 * requests, and queues a due time for each whole request head. Answers whose time has come go out
 * at the end of each pass, and the next due time bounds the next poll. The destructor wakes the
 * thread through an eventfd and joins it before closing the descriptors they share.
 */
#include "support/loopback_hosts.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "support/loopback_listener.h"

namespace tarvelin::testing {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kAnswer =
    "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 0\r\n\r\n";

}  // namespace

class LoopbackHosts::Impl {
 public:
  Impl(std::size_t count, std::chrono::milliseconds answer_after)
      : answer_after_(answer_after), wake_(eventfd(0, EFD_CLOEXEC)) {
    // A constructor that throws never gets its destructor run, so the sockets opened so far are
    // closed by hand here.
    try {
      for (std::size_t i = 0; i < count; ++i) {
        const LoopbackListener listening = listen_on_loopback("loopback hosts");
        listeners_.push_back(listening.socket);
        ports_.push_back(listening.port);
      }
    } catch (...) {
      close_all();
      throw;
    }
    // Started last, since the thread reads the listeners without a lock; the list must not change
    // from here on.
    server_ = std::thread([this] { serve(); });
  }

  ~Impl() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(wake_, &one, sizeof one);
    // The join comes before close_all, or the thread could still be polling descriptors that are
    // already closed.
    server_.join();
    close_all();
  }

  int port(std::size_t index) const { return ports_.at(index); }

 private:
  // A connection's request bytes so far and when each of its owed answers is due.
  struct Connection {
    std::string pending;
    std::deque<Clock::time_point> due;
  };

  // One poll over the wake-up descriptor, every listener and every open connection, until
  // the destructor writes to the wake-up descriptor; between polls, the answers due go out.
  void serve() {
    std::vector<pollfd> watched;
    for (;;) {
      // Rebuilt for each poll in a fixed order: wake-up descriptor, listeners, connections. With 3
      // listeners, indexes 1 to 3 accept and 4 onwards read.
      watched.assign(1, pollfd{wake_, POLLIN, 0});
      for (const int listener : listeners_) watched.push_back({listener, POLLIN, 0});
      for (const auto& [connection, state] : connections_) {
        watched.push_back({connection, POLLIN, 0});
      }
      if (poll(watched.data(), watched.size(), poll_timeout()) < 0) continue;
      if (watched[0].revents != 0) return;
      // Listeners come first, so accepting is over before a read can close a connection; a
      // descriptor number freed in this pass is not reused within it.
      for (std::size_t i = 1; i < watched.size(); ++i) {
        if (watched[i].revents == 0) continue;
        if (i <= listeners_.size()) {
          const int connection = accept4(watched[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
          if (connection >= 0) connections_.emplace(connection, Connection());
        } else {
          read_requests(watched[i].fd);
        }
      }
      send_due_answers();
    }
  }

  // Until the earliest answer owed is due; -1 (no limit) when none is owed.
  int poll_timeout() const {
    std::optional<Clock::time_point> earliest;
    for (const auto& [connection, state] : connections_) {
      // Every answer has the same delay, so a queue's front is its earliest and the later entries
      // need no look.
      if (!state.due.empty() && (!earliest || state.due.front() < *earliest)) {
        earliest = state.due.front();
      }
    }
    if (!earliest) return -1;
    // Rounded up, because 0.4 ms cut to 0 would make poll spin until the answer is due. An overdue
    // answer, say -3 ms, becomes 0, as a negative timeout would mean no limit.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*earliest - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(wait.count(), 0));
  }

  // Records each whole request head that has arrived; requests carry no body.
  void read_requests(int connection) {
    char buffer[4096];
    const ssize_t received = recv(connection, buffer, sizeof buffer, 0);
    // Zero means the peer closed its side, negative an error; either way the answers still owed
    // are discarded with the connection.
    if (received <= 0) {
      drop(connection);
      return;
    }
    Connection& state = connections_[connection];
    state.pending.append(buffer, static_cast<std::size_t>(received));
    // One read may bring several heads or only part of one. Two complete heads queue two answers,
    // while an unfinished tail stays in `pending` for the next read.
    for (auto end = state.pending.find("\r\n\r\n"); end != std::string::npos;
         end = state.pending.find("\r\n\r\n")) {
      state.pending.erase(0, end + 4);
      state.due.push_back(Clock::now() + answer_after_);
    }
  }

  void send_due_answers() {
    const Clock::time_point now = Clock::now();
    std::vector<int> failed;
    for (auto& [connection, state] : connections_) {
      while (!state.due.empty() && state.due.front() <= now) {
        state.due.pop_front();
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would
        // end the test process. A partial send counts as a failure too.
        if (send(connection, kAnswer.data(), kAnswer.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(kAnswer.size())) {
          failed.push_back(connection);
          break;
        }
      }
    }
    // Dropped only after the loop, since erasing from the map would invalidate the iterator in use
    // there.
    for (const int connection : failed) drop(connection);
  }

  void drop(int connection) {
    close(connection);
    connections_.erase(connection);
  }

  void close_all() {
    for (const auto& [connection, state] : connections_) close(connection);
    for (const int listener : listeners_) close(listener);
    if (wake_ >= 0) close(wake_);
  }

  std::chrono::milliseconds answer_after_;
  int wake_;
  std::vector<int> listeners_;
  std::vector<int> ports_;
  // Open connections; only the server thread touches them once it runs.
  std::unordered_map<int, Connection> connections_;
  std::thread server_;
};

LoopbackHosts::LoopbackHosts(std::size_t count, std::chrono::milliseconds answer_after)
    : impl_(std::make_unique<Impl>(count, answer_after)) {}

LoopbackHosts::~LoopbackHosts() = default;

// An index not below the host count throws std::out_of_range. The path is appended as given, so it
// needs its own leading slash.
std::string LoopbackHosts::url(std::size_t index, std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(impl_->port(index)) + std::string(path);
}

}  // namespace tarvelin::testing
