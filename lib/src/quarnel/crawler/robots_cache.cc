/*
 * Answers whether robots.txt lets a page be fetched. A page URL is reduced to an origin key, the
 * key finds the origin's entry, the entry loads its rules if it has none, and the rules are
 * matched against the parsed URL. The map's mutex is held just for the lookup, while loads are
 * coordinated inside each entry, so a slow origin does not hold up the others.
 */
#include "quarnel/crawler/robots_cache.h"

#include "base/url.h"
#include "quarnel/crawler/robots_load.h"
#include "quarnel/http/install_guard_resolver.h"
#include "quarnel/net_guard/redirect_policy.h"

namespace tarvelin::crawler {
namespace {

constexpr std::chrono::milliseconds kRobotsTimeout{15000};
constexpr std::size_t kUnguardedMaxRedirects = 5;
constexpr std::string_view kRobotsPath = "/robots.txt";

// Hands back the parsed URL with the location, because fetch_robots still needs it to match the
// rules.
std::optional<std::pair<base::Url, RobotsLocation>> locate(std::string_view page_url) {
  auto url = base::Url::parse(page_url);
  if (!url) return std::nullopt;
  auto location = robots_txt_url(*url);
  if (!location) return std::nullopt;
  return std::pair{std::move(*url), std::move(*location)};
}

}  // namespace

// A build that returns no client counts as done, so it is not tried again for this cache.
const std::optional<http::HttpClient>& RobotsCache::http_client() {
  std::call_once(client_once_, [this] { client_ = shared_http_client(user_agent, guard_enabled); });
  return client_;
}

// A new key gets a null slot, which is filled under the same lock, so concurrent callers for one
// origin share one entry. The returned pointer keeps the entry alive once the lock is released.
std::shared_ptr<RobotsEntry> RobotsCache::entry(const std::string& origin_key) {
  std::lock_guard lock(entries_mutex_);
  auto& slot = entries_[origin_key];
  if (!slot) slot = std::make_shared<RobotsEntry>();
  return slot;
}

std::shared_ptr<RobotsEntry> RobotsCache::find_entry(const std::string& origin_key) const {
  std::lock_guard lock(entries_mutex_);
  const auto found = entries_.find(origin_key);
  return found == entries_.end() ? nullptr : found->second;
}

std::optional<http::HttpClient> shared_http_client(std::string_view user_agent,
                                                   bool guard_enabled) {
  http::HttpClientBuilder builder;
  builder
      .redirect(guard_enabled ? http::RedirectPolicy::custom(net_guard::guarded_redirect_policy)
                              : http::RedirectPolicy::limited(kUnguardedMaxRedirects))
      .timeout(kRobotsTimeout)
      .user_agent(std::string(user_agent));
  auto built = http::install_guard_resolver(std::move(builder), guard_enabled).build();
  if (built) return std::move(built).value();
  // A client without the guard's resolver must not stand in for a guarded one.
  if (guard_enabled) return std::nullopt;
  auto fallback = http::HttpClientBuilder().build();
  if (fallback) return std::move(fallback).value();
  return std::nullopt;
}

std::optional<RobotsLocation> robots_txt_url(const base::Url& url) {
  const std::string_view scheme = url.scheme();
  if (scheme != "http" && scheme != "https") return std::nullopt;
  if (!url.has_host() || url.hostname().empty()) return std::nullopt;
  const auto port = url.port_or_default();
  if (!port) return std::nullopt;
  RobotsLocation location;
  location.origin_key =
      std::string(scheme) + "://" + std::string(url.hostname()) + ":" + std::to_string(*port);
  // host() carries an explicit port and drops the default one, as serialisation does.
  location.robots_url =
      std::string(scheme) + "://" + std::string(url.host()) + std::string(kRobotsPath);
  return location;
}

RobotsVerdict fetch_robots(RobotsCache& cache, std::string_view page_url) {
  if (!cache.respect_robots.load()) return RobotsVerdict::kAllowed;
  const auto located = locate(page_url);
  if (!located) return RobotsVerdict::kAllowed;
  const auto& [url, location] = *located;
  const auto entry = cache.entry(location.origin_key);
  // Capturing by reference is sound because get_or_load runs the loader on this thread before it
  // returns.
  const auto rules = entry->get_or_load(
      [&cache, &location] { return load_robots_rules(cache, location.robots_url); });
  // Null means that the load gave no rules at all; nothing was stored, so the next call for this
  // origin loads again.
  if (!rules) return RobotsVerdict::kShortOfDescriptors;
  return robots_url_allowed(*rules, url) ? RobotsVerdict::kAllowed : RobotsVerdict::kDisallowed;
}

// Null also covers a URL that locate rejects and an origin that has no entry yet; looking one up
// here creates none.
std::shared_ptr<const RobotsRules> robots_entry_for_url(const RobotsCache& cache,
                                                        std::string_view page_url) {
  const auto located = locate(page_url);
  if (!located) return nullptr;
  const auto entry = cache.find_entry(located->second.origin_key);
  return entry ? entry->get() : nullptr;
}

// A delay of 90 s gives 60 s, and one of 2.5 s stays as it is.
std::chrono::nanoseconds capped_crawl_delay(const RobotsRules& rules) {
  return rules.crawl_delay ? rules.crawl_delay->capped_at(kMaxCrawlDelay)
                           : std::chrono::nanoseconds::zero();
}

}  // namespace tarvelin::crawler
