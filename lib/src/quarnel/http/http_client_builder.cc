/*
 * Collects a client's settings and turns them into the immutable core that copies of the client
 * share. Each setter stores its value unchecked and returns the builder, so calls chain in any
 * order and a repeated call overwrites the last. Checks and choices between settings wait for
 * build(), which reports failure as a kBuilder error.
 */
#include <algorithm>
#include <exception>

#include "quarnel/http/client_core.h"
#include "quarnel/http/descriptor_budget.h"
#include "quarnel/http/http_client.h"

namespace tarvelin::http {

HttpClientBuilder& HttpClientBuilder::redirect(RedirectPolicy policy) {
  redirect_ = std::move(policy);
  return *this;
}

// Stored as given; build() raises zero and negative values to 1 ms.
HttpClientBuilder& HttpClientBuilder::timeout(std::chrono::milliseconds timeout) {
  timeout_ = timeout;
  return *this;
}

HttpClientBuilder& HttpClientBuilder::connect_timeout(std::chrono::milliseconds timeout) {
  connect_timeout_ = timeout;
  return *this;
}

HttpClientBuilder& HttpClientBuilder::read_timeout(std::chrono::milliseconds timeout) {
  read_timeout_ = timeout;
  return *this;
}

HttpClientBuilder& HttpClientBuilder::descriptor_wait(std::chrono::milliseconds wait) {
  descriptor_wait_ = wait;
  return *this;
}

HttpClientBuilder& HttpClientBuilder::user_agent(std::string user_agent) {
  user_agent_ = std::move(user_agent);
  return *this;
}

HttpClientBuilder& HttpClientBuilder::pool_max_idle(std::size_t count) {
  pool_max_idle_ = count;
  return *this;
}

HttpClientBuilder& HttpClientBuilder::pool_idle_timeout(std::chrono::seconds timeout) {
  pool_idle_timeout_ = timeout;
  return *this;
}

// A null pool counts as none: build() then creates one from the two idle settings, which a given
// pool makes irrelevant.
HttpClientBuilder& HttpClientBuilder::connection_pool(std::shared_ptr<ConnectionPool> pool) {
  pool_ = std::move(pool);
  return *this;
}

HttpClientBuilder& HttpClientBuilder::no_proxy() {
  no_proxy_ = true;
  return *this;
}

HttpClientBuilder& HttpClientBuilder::guard_resolver(
    std::shared_ptr<const net_guard::GuardedResolver> resolver) {
  resolver_ = std::move(resolver);
  return *this;
}

HttpClientBuilder& HttpClientBuilder::host_lookup(
    std::shared_ptr<const net_guard::BoundedLookup> lookup) {
  lookup_ = std::move(lookup);
  return *this;
}

HttpResult<HttpClient> HttpClientBuilder::build() const {
  if (user_agent_ && !is_valid_header_value(*user_agent_)) {
    return HttpError(HttpError::Kind::kBuilder,
                     "builder error: the user agent is not a valid header value");
  }
  // A zero time-out would mean none to curl: the shortest one it can honour stands in.
  const auto timeout = std::max(timeout_, std::chrono::milliseconds(1));
  try {
    auto pool = pool_ ? pool_ : ConnectionPool::create(pool_max_idle_, pool_idle_timeout_);
    std::optional<ProxySettings> proxies;
    // Through a proxy, the socket's address would be the proxy's and not the target's, so a
    // guarded client takes none.
    if (!no_proxy_ && !resolver_) proxies = ProxySettings::from_environment();
    std::shared_ptr<const net_guard::BoundedLookup> lookup;
    std::shared_ptr<ResolvedNames> resolved;
    // Both stay null for a guarded client, even if host_lookup() was called. The names must be
    // fetched before `pool` is moved from below.
    if (!resolver_) {
      lookup = lookup_ ? lookup_ : std::make_shared<const net_guard::BoundedLookup>();
      resolved = pool->resolved_names();
    }
    // The initialisers are positional and must follow ClientCore's field order. Builder members
    // are copied, so build() can be called again.
    return HttpClient(std::make_shared<const ClientCore>(ClientCore{
        redirect_, timeout, connect_timeout_, read_timeout_,
        descriptor_wait_.value_or(DescriptorBudget::kLongestWait), user_agent_, std::move(pool),
        std::move(proxies), resolver_, std::move(lookup), std::move(resolved)}));
  } catch (const std::exception& error) {
    return HttpError(HttpError::Kind::kBuilder, std::string("builder error: ") + error.what());
  }
}

}  // namespace tarvelin::http
