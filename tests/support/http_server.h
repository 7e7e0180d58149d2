// A loopback HTTP or HTTPS server for network tests: a route table of canned or computed
// answers, and a record of every request it received.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/tls_server.h"

namespace tarvelin::testing {

// Header fields in order; names may repeat.
using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// One request as the server received it.
struct RecordedRequest {
  std::string method;
  // The path as sent, percent-encoding kept, without the query.
  std::string path;
  // What followed the first '?' in the request target, as sent; empty when there was none.
  std::string query;
  HttpHeaders headers;
  std::string body;
  std::chrono::steady_clock::time_point arrival;
  // The client's port: requests that share it came over one connection.
  int remote_port = 0;

  // The first value of the header `name`, compared case-insensitively.
  std::optional<std::string> header(std::string_view name) const;
};

// What a route does with a request.
struct Response {
  enum class Action {
    answer,                // status, headers and body
    close_without_answer,  // close the connection without sending a byte
    raw,                   // send `body` verbatim as the whole response, then close
  };

  // An answer with this status, body (any bytes) and headers. The server frames the body
  // itself: routes set neither Content-Length nor Transfer-Encoding. A non-empty body without
  // a Content-Type goes out as text/plain; use raw() to send one without.
  Response(int status = 200, std::string body = {}, HttpHeaders headers = {});

  static Response html(std::string body, int status = 200);
  static Response redirect(std::string location, int status = 302);
  static Response close_connection();
  // Exact bytes on the wire (status line, headers, body), then the connection closes: for
  // answers the framed form cannot express, such as a missing Content-Type or a short body.
  // Plain HTTP only: the bytes would bypass TLS.
  static Response raw(std::string bytes);
  // The response is decided per request by `compute`, on the server's connection thread.
  static Response computed(std::function<Response(const RecordedRequest&)> compute);

  Response& with_header(std::string name, std::string value);
  // Waits `delay` before answering (or closing); stopping the server cuts the wait short and
  // closes the connection unanswered.
  Response& after(std::chrono::milliseconds delay);
  // For raw(): keeps the connection open, sending nothing more, for `stall` after the bytes
  // (a server that stops mid-answer); stopping the server cuts the wait short.
  Response& then_stall(std::chrono::milliseconds stall);

  int status;
  HttpHeaders headers;
  std::string body;
  Action action = Action::answer;
  std::chrono::milliseconds delay{0};
  std::chrono::milliseconds stall{0};
  std::function<Response(const RecordedRequest&)> compute;
};

// How a TestHttpServer serves.
struct HttpServerOptions {
  // Serves HTTPS presenting this certificate (see tls_server.h) instead of plain HTTP.
  std::optional<TestCertificate> certificate;
  // Every answer says "Connection: close" and the connection ends after it, as on a server
  // that keeps no connection open.
  bool close_after_each_answer = false;
  // The loopback address served: another one of 127.0.0.0/8 ("127.0.0.2") is another host.
  std::string address = "127.0.0.1";
};

// Serves plain HTTP, or HTTPS, on 127.0.0.1 (or the options' address) at an ephemeral port from
// the moment it is constructed until it is stopped or destroyed. Each connection gets its own
// thread, so idle keep-alive connections never hold back other clients. GET, HEAD, POST, PUT,
// PATCH, DELETE and OPTIONS are routed and recorded; a HEAD request without a HEAD route is
// answered by the GET route, without the body. Paths without a route answer 404, or what
// otherwise() sets. Every member is thread-safe.
class TestHttpServer {
 public:
  TestHttpServer();
  explicit TestHttpServer(const HttpServerOptions& options);
  ~TestHttpServer();
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  // Answers `method` requests for `path` (as sent, without query) with `response`; replaces
  // any earlier route for the same method and path.
  void route(std::string method, std::string path, Response response);
  // Answers every request that no route takes with `response` (a site's own error page).
  void otherwise(Response response);

  int port() const;
  // "http://127.0.0.1:PORT", or "https://127.0.0.1:PORT" (with the options' address)
  std::string base_url() const;
  // base_url() followed by `path` ("/" is put in front when missing).
  std::string url(std::string_view path) const;

  // Every request since start or the last clear_requests(), in arrival order.
  std::vector<RecordedRequest> requests() const;
  std::size_t request_count() const;
  std::size_t request_count(std::string_view path) const;
  void clear_requests();
  // Blocks until at least `count` requests are recorded or `timeout` passed; true when they are.
  bool wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const;

  // Stops serving: interrupts delayed answers, closes open connections and joins every
  // thread. Idempotent; the destructor calls it.
  void stop();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarvelin::testing
