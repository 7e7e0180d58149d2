// The crawl's robots.txt cache: each origin's robots.txt is fetched at most once per crawl,
// parsed with the crawl's user agent and kept until the crawl ends. Shared by every page
// task of the crawl.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "quarnel/crawler/robots_entry.h"
#include "quarnel/crawler/robots_rules.h"
#include "quarnel/http/http_client.h"

namespace tarvelin::base {
class Url;
}

namespace tarvelin::crawler {

// The crawl engine never waits longer than this for a Crawl-delay.
inline constexpr std::chrono::seconds kMaxCrawlDelay{60};
// Bytes of a robots.txt body that are read and parsed at most.
inline constexpr std::size_t kRobotsBodyLimit = 512000;

// Sends one robots.txt request and hands back the final answer.
using RobotsFetch = std::function<http::HttpResult<http::Response>(const http::Request&)>;

class RobotsCache {
 public:
  RobotsCache(std::string user_agent, bool guard_enabled)
      : user_agent(std::move(user_agent)), guard_enabled(guard_enabled) {}
  RobotsCache(const RobotsCache&) = delete;
  RobotsCache& operator=(const RobotsCache&) = delete;

  const std::string user_agent;
  const bool guard_enabled;
  // Set by the crawler factory from the configuration; off: nothing is fetched or obeyed.
  std::atomic<bool> respect_robots{true};

  // The cache's HTTP client, built once on first use (`shared_http_client`).
  const std::optional<http::HttpClient>& http_client();

  // Replaces the HTTP client for every later fetch; for tests that simulate a site.
  void set_fetch(RobotsFetch fetch) { fetch_ = std::move(fetch); }
  const RobotsFetch& fetch() const { return fetch_; }

  // The origin's entry, created uninitialised when absent.
  std::shared_ptr<RobotsEntry> entry(const std::string& origin_key);
  // The origin's entry when one exists.
  std::shared_ptr<RobotsEntry> find_entry(const std::string& origin_key) const;

 private:
  std::once_flag client_once_;
  std::optional<http::HttpClient> client_;
  RobotsFetch fetch_;
  mutable std::mutex entries_mutex_;
  std::unordered_map<std::string, std::shared_ptr<RobotsEntry>> entries_;
};

// The robots cache's client: the cache's user agent, a 15-second time-out and, with the guard
// on, the guard's redirect rule and resolver (no client when building fails); with it off at
// most 5 redirects (a default client when building fails).
std::optional<http::HttpClient> shared_http_client(std::string_view user_agent, bool guard_enabled);

struct RobotsLocation {
  std::string origin_key;  // "{scheme}://{host}:{port}"
  std::string robots_url;
};

// None for a scheme other than http and https, or a URL without a host.
std::optional<RobotsLocation> robots_txt_url(const base::Url& url);

// What robots.txt says of a page.
enum class RobotsVerdict {
  kAllowed,
  kDisallowed,
  // Its rules could not be fetched for want of a descriptor, which none freed within the wait:
  // the page is neither fetched as if they allowed it nor recorded as disallowed.
  kShortOfDescriptors,
};

// kAllowed when the page may be fetched: robots.txt ignored, the URL not an http(s) URL with a
// host, robots.txt missing or unreachable, or its rules allow the page. Loads the origin's
// rules on the first call for it; concurrent callers for the same origin wait for that one
// load, and one that found no descriptor leaves them to the next caller. Blocks the calling
// thread for at most the client's time-out and its wait for descriptors.
RobotsVerdict fetch_robots(RobotsCache& cache, std::string_view page_url);

// The origin's rules once loaded, else null. Never fetches and never waits for a load.
std::shared_ptr<const RobotsRules> robots_entry_for_url(const RobotsCache& cache,
                                                        std::string_view page_url);

// The rules' Crawl-delay held at kMaxCrawlDelay; zero when there is none.
std::chrono::nanoseconds capped_crawl_delay(const RobotsRules& rules);

}  // namespace tarvelin::crawler
