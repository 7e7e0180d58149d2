// A blocking HTTP client on libcurl. An HttpClient is a cheap, shared handle: copies share the
// settings and the connection pool, and any thread may send through any copy. Each request
// runs on the calling thread; callers that must not block run it on a worker.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "quarnel/http/http_error.h"
#include "quarnel/http/http_message.h"
#include "quarnel/http/redirect_policy.h"

namespace tarvelin::net_guard {
class BoundedLookup;
class GuardedResolver;
}  // namespace tarvelin::net_guard

namespace tarvelin::http {

class ConnectionPool;
struct ClientCore;

class HttpClient {
 public:
  // Sends the request, following redirects as the client's policy says. Fails when no final
  // head arrived; a failure while reading the body is reported in the response.
  HttpResult<Response> send(const Request& request) const;

  // The pool this client draws its connections from, for clients that should share it.
  const std::shared_ptr<ConnectionPool>& connection_pool() const noexcept;
  bool is_guarded() const noexcept;

 private:
  friend class HttpClientBuilder;
  explicit HttpClient(std::shared_ptr<const ClientCore> core) : core_(std::move(core)) {}

  std::shared_ptr<const ClientCore> core_;
};

// Every client is built in one step from a builder. A built client always has a time-out.
class HttpClientBuilder {
 public:
  static constexpr std::chrono::milliseconds kDefaultTimeout{30000};
  static constexpr std::size_t kDefaultMaxRedirects = 10;

  // Follows up to 10 redirects by default.
  HttpClientBuilder& redirect(RedirectPolicy policy);
  // For the whole of each request; 30 s unless set.
  HttpClientBuilder& timeout(std::chrono::milliseconds timeout);
  // For establishing each connection; only the whole request's time-out unless set.
  HttpClientBuilder& connect_timeout(std::chrono::milliseconds timeout);
  // Longest wait for the next bytes of an answer, from the request to the end of the body
  // (checked about once a second); unlimited within the request's time-out unless set.
  HttpClientBuilder& read_timeout(std::chrono::milliseconds timeout);
  // The longest a request waits in all for descriptors the process is short of, and for a thread
  // it could not start; the request's time-out does not run meanwhile.
  // DescriptorBudget::kLongestWait unless set.
  HttpClientBuilder& descriptor_wait(std::chrono::milliseconds wait);
  // Sent verbatim as the User-Agent field; none is sent unless set.
  HttpClientBuilder& user_agent(std::string user_agent);
  // Idle connections kept for reuse, and how long one may idle before it is no longer used.
  HttpClientBuilder& pool_max_idle(std::size_t count);
  HttpClientBuilder& pool_idle_timeout(std::chrono::seconds timeout);
  // Draw connections from `pool` (shared with the clients that use it) instead of a new one.
  HttpClientBuilder& connection_pool(std::shared_ptr<ConnectionPool> pool);
  // Without it the proxies of the environment (http_proxy, https_proxy, all_proxy, no_proxy
  // and their upper-case forms, as curl reads them) are used.
  HttpClientBuilder& no_proxy();
  // Guards every connection: each URL and redirect target passes the guard's URL check, host
  // names are looked up through `resolver` and pinned to its answer, and every socket's
  // address is vetted before it connects. Implies no proxy.
  HttpClientBuilder& guard_resolver(std::shared_ptr<const net_guard::GuardedResolver> resolver);
  // An unguarded client looks up the host names it connects to directly through `lookup`
  // (shared by the clients built with it) rather than one of its own with the system's
  // resolver, and pins curl to the answer.
  HttpClientBuilder& host_lookup(std::shared_ptr<const net_guard::BoundedLookup> lookup);

  // Fails when the user agent is not a valid header value (a control byte other than tab, or
  // DEL).
  HttpResult<HttpClient> build() const;

 private:
  RedirectPolicy redirect_ = RedirectPolicy::limited(kDefaultMaxRedirects);
  std::chrono::milliseconds timeout_ = kDefaultTimeout;
  std::optional<std::chrono::milliseconds> connect_timeout_;
  std::optional<std::chrono::milliseconds> read_timeout_;
  std::optional<std::chrono::milliseconds> descriptor_wait_;
  std::optional<std::string> user_agent_;
  std::size_t pool_max_idle_ = 32;
  std::chrono::seconds pool_idle_timeout_{90};
  std::shared_ptr<ConnectionPool> pool_;
  bool no_proxy_ = false;
  std::shared_ptr<const net_guard::GuardedResolver> resolver_;
  std::shared_ptr<const net_guard::BoundedLookup> lookup_;
};

}  // namespace tarvelin::http
