/*
 * Fetches a sitemap's text over HTTP for the two kinds of crawler. fetch_url_text walks redirects
 * itself, one request per hop, so that each target is checked and logged before it is requested;
 * fetch_browser_sitemap_text sends once through a client built for the call and leaves redirects
 * to that client's policy. Both build their request with sitemap_request and accept only a 2xx
 * response that body_fault finds nothing wrong with. The text returned is UTF-8 with invalid bytes
 * replaced.
 */
#include "quarnel/crawler/sitemap_fetch.h"

#include <span>
#include <utility>
#include <vector>

#include "base/url.h"
#include "base/utf8.h"
#include "quarnel/crawler/browser_crawler.h"
#include "quarnel/crawler/request_crawler.h"
#include "quarnel/crawler/robots_load.h"
#include "quarnel/http/install_guard_resolver.h"
#include "quarnel/i18n/keyed_log.h"
#include "quarnel/net_guard/redirect_policy.h"
#include "quarnel/net_guard/url_target.h"

namespace tarvelin::crawler {
namespace {

constexpr std::string_view kHttpPrefix = "HTTP ";

bool is_success(std::uint16_t status) { return status >= 200 && status <= 299; }

// Other 3xx codes, such as 300 and 304, end as an HTTP error even with a Location header.
bool is_followed_redirect(std::uint16_t status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

http::Request sitemap_request(std::string url, std::optional<std::chrono::milliseconds> timeout) {
  http::Request request = http::Request::get(std::move(url));
  request.timeout = timeout;
  // One byte beyond the ceiling tells an oversized body from one that just fits.
  request.body_limit = kMaxSitemapBytes + 1;
  // Bodies of redirects and error responses are not read, since only their status and headers are
  // used.
  request.read_body = [](const http::ResponseHead& head) { return is_success(head.status); };
  return request;
}

// Why a read body is no sitemap text; nothing when it is.
std::optional<std::string> body_fault(const http::Response& response) {
  if (response.body_error) return response.body_error->message();
  // A body of exactly kMaxSitemapBytes passes; one cut off at the request's limit is a byte longer
  // and is refused.
  if (response.body.size() > kMaxSitemapBytes) {
    return "the sitemap is larger than " + std::to_string(kMaxSitemapBytes) + " bytes";
  }
  return std::nullopt;
}

// Whether the next hop of a redirect chain may be requested. `chain` holds the URLs requested
// so far, the first one included.
net_guard::GuardCheck redirect_check(bool guard, const base::Url& next,
                                     std::span<const std::string> chain) {
  if (guard) return net_guard::guarded_redirect_policy(next, chain);
  // The first URL counts in `chain`, so its size is the number of the redirect about to be taken.
  // With a maximum of 10, a size of 10 is the tenth redirect and passes, while 11 is refused.
  if (chain.size() > kMaxSitemapRedirects) return net_guard::GuardError::too_many_redirects();
  // A Location header can name any scheme, so without the guard this test keeps the chain on HTTP.
  if (next.scheme() != "http" && next.scheme() != "https") {
    return net_guard::GuardError::scheme(std::string(next.scheme()));
  }
  return std::nullopt;
}

std::string http_error_text(std::uint16_t status, std::string_view url) {
  // The text comes from a keyed log message, but it is only filled in here for the SitemapError
  // and not logged.
  const std::string status_text = status_with_reason(status);
  return substitute_params("log.http_error", {{"status_code", status_text}, {"url", url}});
}

std::optional<http::HttpClient> browser_sitemap_client(const AnalyzerSettings& settings) {
  // Makes a new builder for each attempt, so the fallback has the same redirect policy and
  // resolver as the first and differs only in lacking the user agent.
  const auto builder = [guard = settings.network_guard] {
    http::HttpClientBuilder builder;
    if (guard) builder.redirect(http::RedirectPolicy::custom(net_guard::guarded_redirect_policy));
    return http::install_guard_resolver(std::move(builder), guard);
  };
  // Only the user agent can make a build fail; the fallback keeps the guard.
  auto built = builder().user_agent(settings.user_agent).build();
  if (built) return std::move(built).value();
  auto fallback = builder().build();
  if (fallback) return std::move(fallback).value();
  return std::nullopt;
}

}  // namespace

// "HTTP 404 Not Found" becomes "404 Not Found". The cut goes by length alone, so kHttpPrefix must
// stay equal to the prefix that http_status_text writes.
std::string status_with_reason(std::uint16_t status) {
  return http_status_text(status).substr(kHttpPrefix.size());
}

SitemapResult<std::string> fetch_url_text(const RequestCrawler& crawler, std::string_view url) {
  std::string current(url);
  std::vector<std::string> chain;
  while (true) {
    // Checks the first URL only; later ones have passed redirect_check before they become
    // `current`.
    if (chain.empty() && crawler.network_guard()) {
      if (const auto refusal = net_guard::guard_url(current)) {
        return SitemapError{refusal->display_text()};
      }
    }
    log_info_with("log.fetching_url", {{"url", current}});
    // Gives either the client to send with or the error to report, and is asked again on each hop.
    const http::HttpResult<http::HttpClient> client = crawler.guard_setup_error();
    if (!client) return SitemapError{client.error().message()};

    const auto sent = client->send(sitemap_request(current, kSitemapRequestTimeout));
    if (!sent) {
      log_error_with("log.request_failed", {{"error", sent.error().message()}});
      return SitemapError{sent.error().message()};
    }
    const http::Response& response = sent.value();
    const std::uint16_t status = response.head.status;
    if (is_success(status)) {
      if (const auto fault = body_fault(response)) {
        log_error_with("log.response_text_failed", {{"error", *fault}});
        return SitemapError{*fault};
      }
      std::string text = base::utf8_lossy(response.body);
      log_info_with("log.content_fetched", {{"length", std::to_string(text.size())}});
      return text;
    }

    const auto location = response.head.header("Location");
    // A relative Location is resolved against the URL that sent it, so "/b.xml" stays on the same
    // host. A missing header, another status or an unreadable URL all leave `next` empty and give
    // the HTTP error below.
    const auto next = location && is_followed_redirect(status)
                          ? base::Url::parse(*location, current)
                          : std::nullopt;
    if (!next) return SitemapError{http_error_text(status, current)};
    // The URL joins the chain before the check because redirect_check counts it. The move leaves
    // `current` without a usable value, so it must be set again before the next round.
    chain.push_back(std::move(current));
    if (const auto refusal = redirect_check(crawler.network_guard(), *next, chain)) {
      return SitemapError{refusal->display_text()};
    }
    current = std::string(next->href());
  }
}

SitemapResult<std::string> fetch_browser_sitemap_text(const BrowserCrawler& crawler,
                                                      std::string_view url) {
  const auto client = browser_sitemap_client(*crawler.state.analyzer_settings);
  // Reached only when the build failed both with the user agent and without it.
  if (!client) return SitemapError{std::string(kGuardSetupError)};
  const auto sent = client->send(sitemap_request(std::string(url), std::nullopt));
  if (!sent) return SitemapError{sent.error().message()};
  const http::Response& response = sent.value();
  if (!is_success(response.head.status)) {
    return SitemapError{"HTTP error: " + status_with_reason(response.head.status)};
  }
  if (const auto fault = body_fault(response)) return SitemapError{*fault};
  return base::utf8_lossy(response.body);
}

}  // namespace tarvelin::crawler
