/*
 * Turns a robots.txt URL into rules by a chain of checks in which the first one that fails settles
 * the result: network guard, client, request, status, body. The result has three shapes that
 * callers must keep apart: parsed rules, an empty RobotsRules that allows every path, and
 * std::nullopt, which says that nothing was learned about the origin. The cache supplies the guard
 * flag, the sender and the user agent.
 */
#include "quarnel/crawler/robots_load.h"

#include <array>
#include <charconv>
#include <utility>

#include "base/utf8.h"
#include "quarnel/http/status_text.h"
#include "quarnel/i18n/keyed_log.h"
#include "quarnel/net_guard/url_target.h"

namespace tarvelin::crawler {
namespace {

constexpr std::string_view kNoClient = "network guard unavailable";

// Logs the reason and returns an empty rule list, in which robots_path_allowed finds no match and
// so answers true.
RobotsRules unavailable(std::string_view url, std::string_view error) {
  log_warn_with("log.robots_unavailable", {{"url", url}, {"error", error}});
  return {};
}

// A fetch function set on the cache takes the client's place. Without one the client is
// dereferenced unchecked, so load_robots_rules must first have found that one of the two exists.
http::HttpResult<http::Response> send(RobotsCache& cache, const std::string& robots_url) {
  auto request = http::Request::get(robots_url);
  request.body_limit = kRobotsBodyLimit;
  if (cache.fetch()) return cache.fetch()(request);
  return cache.http_client()->send(request);
}

void log_crawl_delay(std::string_view url, const RobotsDelay& delay) {
  const std::string text = delay_text(delay.as_seconds());
  const auto max_seconds = static_cast<std::uint64_t>(kMaxCrawlDelay.count());
  // Seconds and nanoseconds are compared apart so that a fraction above the cap counts: with a cap
  // of 60 s, 60 s and 1 ns is logged as capped, exactly 60 s is not.
  if (delay.seconds > max_seconds || (delay.seconds == max_seconds && delay.nanos > 0)) {
    log_warn_with("log.robots_crawl_delay_capped", {{"url", url}, {"delay", text}, {"max", "60"}});
  } else {
    log_info_with("log.robots_crawl_delay", {{"url", url}, {"delay", text}});
  }
}

}  // namespace

std::string http_status_text(std::uint16_t status) { return "HTTP " + http::status_text(status); }

std::string delay_text(double seconds) {
  // Holds every finite double in fixed notation: the largest has 309 digits, and 5e-324 takes 326
  // characters.
  std::array<char, 400> buffer{};
  const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), seconds,
                                       std::chars_format::fixed);
  if (ec != std::errc()) return "0";
  return std::string(buffer.data(), end);
}

std::optional<RobotsRules> load_robots_rules(RobotsCache& cache, const std::string& robots_url) {
  const bool simulated = static_cast<bool>(cache.fetch());
  const bool has_client = simulated || cache.http_client().has_value();
  // Comes before the client check, so a refused URL is logged with the guard's reason even when
  // there is no client.
  if (cache.guard_enabled) {
    if (const auto refusal = net_guard::guard_url(robots_url)) {
      return unavailable(robots_url, refusal->display_text());
    }
  }
  if (!has_client) return unavailable(robots_url, kNoClient);

  const auto result = send(cache, robots_url);
  // The client waited for room already: the crawl ends for the shortage, and no page of the
  // origin is fetched as if robots.txt allowed it.
  if (!result && result.error().is_shortage()) return std::nullopt;
  if (!result) return unavailable(robots_url, result.error().message());
  const auto& response = result.value();
  const std::uint16_t status = response.head.status;
  // The whole 4xx range counts as having no robots.txt, 403 and 429 included, and is logged as
  // information; a 503 takes the warning path below.
  if (status >= 400 && status <= 499) {
    log_info_with("log.robots_not_found",
                  {{"url", robots_url}, {"status", std::to_string(status)}});
    return RobotsRules{};
  }
  if (status < 200 || status > 299) return unavailable(robots_url, http_status_text(status));
  if (response.body_error) return unavailable(robots_url, response.body_error->message());

  // The client stops reading at the limit; the cut is repeated here for any other sender.
  const std::string_view body = std::string_view(response.body).substr(0, kRobotsBodyLimit);
  // Invalid bytes are replaced after the cut, because the cut itself can split a character at the
  // limit.
  RobotsRules rules = parse_robots_txt(base::utf8_lossy(body), cache.user_agent);
  log_info_with("log.robots_loaded", {{"url", robots_url}});
  if (rules.crawl_delay) log_crawl_delay(robots_url, *rules.crawl_delay);
  return rules;
}

}  // namespace tarvelin::crawler
