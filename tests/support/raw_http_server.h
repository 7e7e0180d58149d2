// A loopback server that writes each answer byte for byte, for answers no HTTP library would
// send (folded or malformed header lines), or resets the connection instead, and that counts
// the connections it accepts.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tarvelin::testing {

struct RawAnswer {
  // Sent verbatim: status line, header lines and body.
  std::string bytes;
  // Closes the connection after the bytes, for an answer whose body ends with it; otherwise
  // the connection waits for the next request.
  bool close = false;
  // Resets the connection (a TCP RST) after reading the request, and sends nothing.
  bool reset = false;
};

// Serves 127.0.0.1 at an ephemeral port from construction until destruction, one thread per
// connection. Requests must not carry a body. Every member is thread-safe.
class RawHttpServer {
 public:
  // Called on the connection's thread with the request's method and target.
  using Answerer = std::function<RawAnswer(std::string_view method, std::string_view target)>;

  explicit RawHttpServer(Answerer answer);
  ~RawHttpServer();
  RawHttpServer(const RawHttpServer&) = delete;
  RawHttpServer& operator=(const RawHttpServer&) = delete;

  // "http://127.0.0.1:PORT" followed by `path`.
  std::string url(std::string_view path) const;
  std::size_t accepted_connections() const;
  std::size_t request_count() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarvelin::testing
