// A loopback HTTP proxy that only tunnels: it answers each CONNECT by opening a connection to
// the 127.0.0.1 port its route table gives for the target and relaying bytes both ways, so a
// test can serve a name that only the proxy resolves. It can speak SOCKS5 instead. It records every
// CONNECT it receives and counts the tunnels it opened. Beside it, a listener that counts the
// connections made to it and never answers: where a name leads when a client goes around the proxy.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvelin::testing {

struct ConnectProxyOptions {
  // A CONNECT target as sent ("name:port") and the 127.0.0.1 port its tunnel leads to. A target
  // not in the table is answered 502.
  std::map<std::string, std::uint16_t> routes;
  // When set, every CONNECT is answered with these bytes in place of a tunnel, and the
  // connection is closed.
  std::optional<std::string> answer_instead = std::nullopt;
  // Speaks SOCKS5 (no authentication; CONNECT to a name or an IPv4 address) instead of HTTP.
  bool socks5 = false;
};

// One CONNECT as the proxy received it.
struct ConnectRecord {
  std::string target;
  // Header fields in order, as sent.
  std::vector<std::pair<std::string, std::string>> headers;
};

class LoopbackConnectProxy {
 public:
  explicit LoopbackConnectProxy(ConnectProxyOptions options);
  ~LoopbackConnectProxy();
  LoopbackConnectProxy(const LoopbackConnectProxy&) = delete;
  LoopbackConnectProxy& operator=(const LoopbackConnectProxy&) = delete;

  std::uint16_t port() const;
  // "http://127.0.0.1:PORT"
  std::string url() const;
  int connections() const;
  int tunnels() const;
  std::vector<ConnectRecord> requests() const;

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// A loopback listener that accepts every connection, counts it and sends nothing.
class DirectPathTrap {
 public:
  DirectPathTrap();
  ~DirectPathTrap();
  DirectPathTrap(const DirectPathTrap&) = delete;
  DirectPathTrap& operator=(const DirectPathTrap&) = delete;

  std::uint16_t port() const;
  int connections() const;

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarvelin::testing
