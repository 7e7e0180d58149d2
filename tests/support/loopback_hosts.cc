#include "support/loopback_hosts.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "support/loopback_listener.h"

namespace tarvelin::testing {
namespace {

constexpr std::string_view kAnswer =
    "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 0\r\n\r\n";

}  // namespace

class LoopbackHosts::Impl {
 public:
  explicit Impl(std::size_t count) : wake_(eventfd(0, EFD_CLOEXEC)) {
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
    server_ = std::thread([this] { serve(); });
  }

  ~Impl() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(wake_, &one, sizeof one);
    server_.join();
    close_all();
  }

  int port(std::size_t index) const { return ports_.at(index); }

 private:
  // One poll over the wake-up descriptor, every listener and every open connection, until
  // the destructor writes to the wake-up descriptor.
  void serve() {
    std::vector<pollfd> watched;
    for (;;) {
      watched.assign(1, pollfd{wake_, POLLIN, 0});
      for (const int listener : listeners_) watched.push_back({listener, POLLIN, 0});
      for (const auto& [connection, pending] : connections_) {
        watched.push_back({connection, POLLIN, 0});
      }
      if (poll(watched.data(), watched.size(), -1) < 0) continue;
      if (watched[0].revents != 0) return;
      for (std::size_t i = 1; i < watched.size(); ++i) {
        if (watched[i].revents == 0) continue;
        if (i <= listeners_.size()) {
          const int connection = accept4(watched[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
          if (connection >= 0) connections_.emplace(connection, std::string());
        } else {
          read_requests(watched[i].fd);
        }
      }
    }
  }

  // Answers each whole request head that has arrived; requests carry no body.
  void read_requests(int connection) {
    char buffer[4096];
    const ssize_t received = recv(connection, buffer, sizeof buffer, 0);
    if (received <= 0) {
      drop(connection);
      return;
    }
    std::string& pending = connections_[connection];
    pending.append(buffer, static_cast<std::size_t>(received));
    for (auto end = pending.find("\r\n\r\n"); end != std::string::npos;
         end = pending.find("\r\n\r\n")) {
      pending.erase(0, end + 4);
      if (send(connection, kAnswer.data(), kAnswer.size(), MSG_NOSIGNAL) !=
          static_cast<ssize_t>(kAnswer.size())) {
        drop(connection);
        return;
      }
    }
  }

  void drop(int connection) {
    close(connection);
    connections_.erase(connection);
  }

  void close_all() {
    for (const auto& [connection, pending] : connections_) close(connection);
    for (const int listener : listeners_) close(listener);
    if (wake_ >= 0) close(wake_);
  }

  int wake_;
  std::vector<int> listeners_;
  std::vector<int> ports_;
  // Open connections and the bytes of the request each has begun; only the server thread
  // touches them once it runs.
  std::unordered_map<int, std::string> connections_;
  std::thread server_;
};

LoopbackHosts::LoopbackHosts(std::size_t count) : impl_(std::make_unique<Impl>(count)) {}

LoopbackHosts::~LoopbackHosts() = default;

std::string LoopbackHosts::url(std::size_t index, std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(impl_->port(index)) + std::string(path);
}

}  // namespace tarvelin::testing
