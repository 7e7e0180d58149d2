// Many loopback hosts at once: one server listening on as many ports of 127.0.0.1 as asked,
// answering every request on any of them with an empty page and keeping the connection open
// for the next. A client keeps its connections per host and port, so each port counts as a
// host of its own: a site can link to more hosts than a process can hold connections to,
// while one thread serves them all. Answers may be held back for a while, as a slow server's
// would, to keep the client's connections open.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace tarvelin::testing {

class LoopbackHosts {
 public:
  // Each answer goes out `answer_after` after its request has arrived.
  explicit LoopbackHosts(std::size_t count, std::chrono::milliseconds answer_after = {});
  ~LoopbackHosts();
  LoopbackHosts(const LoopbackHosts&) = delete;
  LoopbackHosts& operator=(const LoopbackHosts&) = delete;

  // "http://127.0.0.1:PORT" of host `index` followed by `path`.
  std::string url(std::size_t index, std::string_view path) const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarvelin::testing
