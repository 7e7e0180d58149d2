// A name server on 127.0.0.1 port 53 that knows no name: it answers every query "no such name"
// at once and counts the queries it got, by name and type, as a test that counts a resolver's
// lookups needs. Port 53 is the one a resolv.conf names: it is meant for a network namespace of
// the test's own (own_network_namespace.h), with a resolv.conf that names 127.0.0.1
// (private_names.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "base/unique_fd.h"

namespace tarvelin::testing {

class LoopbackNameServer {
 public:
  // DNS query types.
  static constexpr std::uint16_t kTypeA = 1;
  static constexpr std::uint16_t kTypeAaaa = 28;

  // Serves from a thread of its own until destroyed; `error()` says why it could not.
  LoopbackNameServer();
  ~LoopbackNameServer();
  LoopbackNameServer(const LoopbackNameServer&) = delete;
  LoopbackNameServer& operator=(const LoopbackNameServer&) = delete;

  // Empty, or why the server could not be started.
  const std::string& error() const noexcept { return error_; }
  // The queries got for `name` (lower case, without the final dot) of `type`.
  std::size_t queries(const std::string& name, std::uint16_t type) const;
  // The queries got for `name` of any type.
  std::size_t queries(const std::string& name) const;

 private:
  void serve();

  base::UniqueFd socket_;
  std::string error_;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::uint16_t>, std::size_t> counts_;
  std::thread thread_;
};

}  // namespace tarvelin::testing
