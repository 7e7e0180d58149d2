/*
 * Answers HTTP requests on loopback with the exact bytes a callback returns. One thread accepts
 * connections and starts a worker for each; a worker gathers bytes until a blank line ends a
 * request head, asks the callback, sends its answer and then goes on with the same connection or
 * ends it. The lists of descriptors and workers are shared under one mutex. A descriptor stays
 * open until the destructor has joined the workers, except one that was reset.
 */
#include "support/raw_http_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "support/loopback_listener.h"

namespace tarvelin::testing {
namespace {

// send may take only part of the bytes, so the rest goes out in further rounds. MSG_NOSIGNAL turns
// a client that has gone away into a false return instead of a SIGPIPE that would end the process.
bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

}  // namespace

class RawHttpServer::Impl {
 public:
  explicit Impl(Answerer answer) : answer_(std::move(answer)) {
    const LoopbackListener listening = listen_on_loopback("raw test server");
    listener_ = listening.socket;
    port_ = listening.port;
    // Started in the body, when every member exists: the loop uses the mutex and both lists, which
    // are declared after acceptor_.
    acceptor_ = std::thread([this] { accept_loop(); });
  }

  // Shutting a socket down wakes the thread blocked on it; descriptors are closed only once
  // no thread uses them, so none is reused under a running thread. The workers are joined
  // without the lock, which one that resets its connection takes.
  ~Impl() {
    shutdown(listener_, SHUT_RDWR);
    // After this join nothing adds to either list, so the loops below see all connections and
    // workers.
    acceptor_.join();
    close(listener_);
    {
      std::lock_guard lock(mutex_);
      for (const int connection : connections_) {
        if (connection >= 0) shutdown(connection, SHUT_RDWR);
      }
    }
    for (std::thread& worker : workers_) worker.join();
    for (const int connection : connections_) {
      if (connection >= 0) close(connection);
    }
  }

  int port() const { return port_; }
  std::size_t accepted() const {
    std::lock_guard lock(mutex_);
    return connections_.size();
  }
  std::size_t requests() const { return requests_; }

 private:
  void accept_loop() {
    for (;;) {
      const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) return;
      std::lock_guard lock(mutex_);
      connections_.push_back(connection);
      workers_.emplace_back([this, connection] { serve(connection); });
    }
  }

  void serve(int connection) {
    std::string pending;
    char buffer[4096];
    for (;;) {
      // Bytes left over from the last read are searched first, so requests that arrive together
      // are answered one after the other.
      const auto end = pending.find("\r\n\r\n");
      if (end == std::string::npos) {
        const ssize_t got = read(connection, buffer, sizeof buffer);
        if (got <= 0) return;
        pending.append(buffer, static_cast<std::size_t>(got));
        continue;
      }
      // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the method is "GET" and the target is
      // the 2 characters from 4, "/a".
      const std::string_view line(pending.data(), pending.find("\r\n"));
      const auto method_end = line.find(' ');
      const auto target_end = line.find(' ', method_end + 1);
      const std::string_view method = line.substr(0, method_end);
      const std::string_view target =
          method_end == std::string_view::npos
              ? std::string_view()
              : line.substr(method_end + 1, target_end - method_end - 1);
      ++requests_;
      const RawAnswer answer = answer_(method, target);
      // The method and target are views into pending, so the request is erased only after the
      // callback has returned.
      pending.erase(0, end + 4);
      if (answer.reset) {
        reset(connection);
        return;
      }
      if (!send_all(connection, answer.bytes) || answer.close) {
        shutdown(connection, SHUT_RDWR);
        return;
      }
    }
  }

  // Closing a socket that lingers for no time sends a reset; the descriptor is closed here
  // rather than with the others, under the lock, so that none is closed twice.
  void reset(int connection) {
    const linger abort{1, 0};
    ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    std::lock_guard lock(mutex_);
    close(connection);
    // The entry stays as -1: accepted() still counts the connection, and the destructor leaves
    // alone a number the process may have reused.
    std::replace(connections_.begin(), connections_.end(), connection, -1);
  }

  Answerer answer_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<std::size_t> requests_{0};
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::vector<int> connections_;
  std::vector<std::thread> workers_;
};

RawHttpServer::RawHttpServer(Answerer answer) : impl_(std::make_unique<Impl>(std::move(answer))) {}

RawHttpServer::~RawHttpServer() = default;

std::string RawHttpServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(impl_->port()) + std::string(path);
}

std::size_t RawHttpServer::accepted_connections() const { return impl_->accepted(); }

std::size_t RawHttpServer::request_count() const { return impl_->requests(); }

}  // namespace tarvelin::testing
