/*
 * Accepts loopback connections on one thread and serves each on a thread of its own. Served owns
 * the listener, the sockets and the threads; the proxy and the trap each hand it a function to run
 * per connection. For the proxy that function reads a CONNECT in HTTP or SOCKS5, records it, looks
 * its target up in the route table, opens the upstream socket and relays until one side ends.
 * Tests read counts and records while this goes on, so those sit behind a mutex or in an atomic.
 * Destroying the proxy or the trap stops the threads first.
 */
#include "support/connect_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string_view>
#include <thread>

#include "support/loopback_listener.h"

namespace tarvelin::testing {
namespace {

constexpr std::size_t kLongestHead = 16 * 1024;

// One send may take only part of the bytes, so it repeats with the rest. MSG_NOSIGNAL turns a
// write to a closed peer into a false return, where SIGPIPE would otherwise end the test program.
bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// The request head, read byte by byte so that nothing after it is taken from the socket; none
// when the connection ends first or the head is too long.
std::optional<std::string> read_head(int fd) {
  std::string head;
  char byte = 0;
  while (head.size() < kLongestHead && !head.ends_with("\r\n\r\n")) {
    if (recv(fd, &byte, 1, 0) != 1) return std::nullopt;
    head.push_back(byte);
  }
  if (!head.ends_with("\r\n\r\n")) return std::nullopt;
  return head;
}

// "CONNECT target HTTP/1.1" and its header fields; none for another request.
std::optional<ConnectRecord> parse_connect(std::string_view head) {
  const std::size_t line_end = head.find("\r\n");
  const std::string_view line = head.substr(0, line_end);
  constexpr std::string_view kMethod = "CONNECT ";
  if (!line.starts_with(kMethod)) return std::nullopt;
  const std::size_t blank = line.find(' ', kMethod.size());
  if (blank == std::string_view::npos) return std::nullopt;
  ConnectRecord record{std::string(line.substr(kMethod.size(), blank - kMethod.size())), {}};
  // read_head returns only heads that end in a blank line, so each search for a line end here
  // succeeds. The last field found is that empty line: it has no colon, and stepping past its two
  // bytes ends the loop.
  for (std::size_t at = line_end + 2; at < head.size();) {
    const std::size_t end = head.find("\r\n", at);
    const std::string_view field = head.substr(at, end - at);
    at = end + 2;
    const std::size_t colon = field.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view value = field.substr(colon + 1);
    while (value.starts_with(' ')) value.remove_prefix(1);
    record.headers.emplace_back(std::string(field.substr(0, colon)), std::string(value));
  }
  return record;
}

bool read_exact(int fd, void* into, std::size_t size) {
  return recv(fd, into, size, MSG_WAITALL) == static_cast<ssize_t>(size);
}

// A SOCKS5 greeting without authentication and a CONNECT request; their target as
// "host:port", or none.
std::optional<std::string> read_socks_connect(int fd) {
  unsigned char head[2];
  unsigned char methods[255];
  if (!read_exact(fd, head, 2) || head[0] != 5 || !read_exact(fd, methods, head[1])) {
    return std::nullopt;
  }
  if (!send_all(fd, std::string_view("\x05\x00", 2))) return std::nullopt;
  unsigned char request[4];
  if (!read_exact(fd, request, 4) || request[0] != 5 || request[1] != 1) return std::nullopt;
  std::string host;
  if (request[3] == 3) {
    unsigned char length = 0;
    if (!read_exact(fd, &length, 1)) return std::nullopt;
    host.resize(length);
    if (!read_exact(fd, host.data(), length)) return std::nullopt;
  } else if (request[3] == 1) {
    unsigned char address[4];
    if (!read_exact(fd, address, 4)) return std::nullopt;
    for (int i = 0; i < 4; ++i) host += (i ? "." : "") + std::to_string(address[i]);
  } else {
    return std::nullopt;
  }
  unsigned char port[2];
  if (!read_exact(fd, port, 2)) return std::nullopt;
  // The port arrives high byte first: 1 and 187 give 1 * 256 + 187 = 443, so the name a.test
  // yields "a.test:443", the same form as a route key.
  return host + ':' + std::to_string(port[0] * 256 + port[1]);
}

int connect_loopback(std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Copies bytes both ways until either side ends.
void relay(int one, int other) {
  pollfd entries[2] = {{one, POLLIN, 0}, {other, POLLIN, 0}};
  char buffer[16384];
  for (;;) {
    if (poll(entries, 2, -1) < 0) return;
    // What is read from entry i goes to entry 1 - i. A hang-up or error sets revents without being
    // asked for; recv then returns 0 or -1 once no data is left, which ends the relay.
    for (int i = 0; i < 2; ++i) {
      if (entries[i].revents == 0) continue;
      const ssize_t got = recv(entries[i].fd, buffer, sizeof buffer, 0);
      if (got <= 0) return;
      if (!send_all(entries[1 - i].fd, std::string_view(buffer, static_cast<std::size_t>(got)))) {
        return;
      }
    }
  }
}

// A listener and the connections it serves, each on a thread of its own. Stopping shuts every
// socket down, which wakes the threads blocked on them; descriptors are closed only once no
// thread uses them.
class Served {
 public:
  explicit Served(const char* name) {
    const LoopbackListener listening = listen_on_loopback(name);
    listener_ = listening.socket;
    port_ = static_cast<std::uint16_t>(listening.port);
  }

  template <typename Serve>
  void start(Serve serve) {
    acceptor_ = std::thread([this, serve] {
      for (;;) {
        const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) return;
        // The connection is counted and its socket stored before its worker starts, so a test that
        // got an answer finds it in accepted().
        std::lock_guard lock(mutex_);
        ++accepted_;
        sockets_.push_back(connection);
        workers_.emplace_back([this, serve, connection] { serve(*this, connection); });
      }
    });
  }

  void stop() {
    // The order matters. With the acceptor joined, no new worker or connection can appear, so the
    // pass below covers every accepted socket and workers_ can be walked without the lock. The
    // lock must be released before the joins, since a worker may be waiting for it in keep().
    // Closing comes last, or a descriptor number could be reused while a worker still holds it.
    shutdown(listener_, SHUT_RDWR);
    if (acceptor_.joinable()) acceptor_.join();
    close(listener_);
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      for (const int fd : sockets_) shutdown(fd, SHUT_RDWR);
    }
    for (std::thread& worker : workers_) worker.join();
    for (const int fd : sockets_) close(fd);
  }

  // A socket the serving threads opened, closed with the others.
  void keep(int fd) {
    std::lock_guard lock(mutex_);
    sockets_.push_back(fd);
    // An upstream socket opened while stop() runs may miss its shutdown pass; shutting it down
    // here keeps its relay from blocking the join.
    if (stopping_) shutdown(fd, SHUT_RDWR);
  }

  std::uint16_t port() const { return port_; }
  int accepted() const {
    std::lock_guard lock(mutex_);
    return accepted_;
  }

 private:
  int listener_ = -1;
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  int accepted_ = 0;
  bool stopping_ = false;
  std::vector<int> sockets_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

}  // namespace

class LoopbackConnectProxy::Impl {
 public:
  explicit Impl(ConnectProxyOptions options)
      : options_(std::move(options)), served_("loopback CONNECT proxy") {
    served_.start([this](Served& served, int connection) { serve(served, connection); });
  }
  ~Impl() { served_.stop(); }

  std::uint16_t port() const { return served_.port(); }
  int connections() const { return served_.accepted(); }
  int tunnels() const { return tunnels_.load(); }
  std::vector<ConnectRecord> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void serve(Served& served, int connection) {
    if (options_.socks5) {
      serve_socks(served, connection);
      return;
    }
    const std::optional<std::string> head = read_head(connection);
    if (!head) return;
    std::optional<ConnectRecord> request = parse_connect(*head);
    if (!request) {
      send_all(connection, "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n");
      return;
    }
    // Copied because the record is moved into requests_ and the route lookup below still needs the
    // target. Recording comes before the answer, so a client that has its answer can count on
    // finding the request listed.
    const std::string target = request->target;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(std::move(*request));
    }
    if (options_.answer_instead) {
      send_all(connection, *options_.answer_instead);
      // Ending only the write side lets the client read the bytes and then the end of the stream;
      // the descriptor stays open until stop().
      shutdown(connection, SHUT_WR);
      return;
    }
    const auto route = options_.routes.find(target);
    const int upstream = route == options_.routes.end() ? -1 : connect_loopback(route->second);
    if (upstream < 0) {
      send_all(connection, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
      return;
    }
    served.keep(upstream);
    // Counted before the 200 goes out, so a client that sees the tunnel open also finds it
    // counted. If that send fails, the count stands.
    ++tunnels_;
    if (send_all(connection, "HTTP/1.1 200 Connection established\r\n\r\n")) {
      relay(connection, upstream);
    }
    shutdown(upstream, SHUT_RDWR);
    shutdown(connection, SHUT_RDWR);
  }

  void serve_socks(Served& served, int connection) {
    const std::optional<std::string> target = read_socks_connect(connection);
    if (!target) return;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back({*target, {}});
    }
    const auto route = options_.routes.find(*target);
    const int upstream = route == options_.routes.end() ? -1 : connect_loopback(route->second);
    // The reply's bound address is left as 0.0.0.0:0, which clients do not use.
    std::string reply("\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10);
    if (upstream < 0) {
      reply[1] = '\x04';  // host unreachable
      send_all(connection, reply);
      return;
    }
    served.keep(upstream);
    ++tunnels_;
    if (send_all(connection, reply)) relay(connection, upstream);
    shutdown(upstream, SHUT_RDWR);
    shutdown(connection, SHUT_RDWR);
  }

  const ConnectProxyOptions options_;
  mutable std::mutex mutex_;
  std::vector<ConnectRecord> requests_;
  std::atomic<int> tunnels_{0};
  // Declared last, so it is built after the members its threads use. The destructor's stop() joins
  // those threads before any member goes away.
  Served served_;
};

LoopbackConnectProxy::LoopbackConnectProxy(ConnectProxyOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}
LoopbackConnectProxy::~LoopbackConnectProxy() = default;
std::uint16_t LoopbackConnectProxy::port() const { return impl_->port(); }
std::string LoopbackConnectProxy::url() const {
  return "http://127.0.0.1:" + std::to_string(port());
}
int LoopbackConnectProxy::connections() const { return impl_->connections(); }
int LoopbackConnectProxy::tunnels() const { return impl_->tunnels(); }
std::vector<ConnectRecord> LoopbackConnectProxy::requests() const { return impl_->requests(); }

class DirectPathTrap::Impl {
 public:
  Impl() : served_("direct path trap") {
    // Holds each connection, unanswered, until the client closes it.
    served_.start([](Served&, int connection) {
      char buffer[4096];
      while (recv(connection, buffer, sizeof buffer, 0) > 0) {
      }
    });
  }
  // Shuts the held connections down, so their recv returns and the workers can be joined.
  ~Impl() { served_.stop(); }

  Served served_;
};

DirectPathTrap::DirectPathTrap() : impl_(std::make_unique<Impl>()) {}
DirectPathTrap::~DirectPathTrap() = default;
std::uint16_t DirectPathTrap::port() const { return impl_->served_.port(); }
int DirectPathTrap::connections() const { return impl_->served_.accepted(); }

}  // namespace tarvelin::testing
