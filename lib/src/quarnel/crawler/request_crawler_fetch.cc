/*
 * Builds the client for a crawl's pages and turns one GET into a FetchReply or a FetchError.
 * is_html_or_xml_response goes into the request as its read_body test, and kept_location picks the
 * redirect target from the answer's head. The status then decides how a body failure counts: it
 * fails the fetch for 200 to 399 and is dropped for other statuses.
 */
#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "quarnel/crawler/request_crawler_fetch.h"
#include "quarnel/http/body_text.h"
#include "quarnel/http/install_guard_resolver.h"
#include "quarnel/i18n/keyed_log.h"

namespace tarvelin::crawler {
namespace {

// An empty value passes, because all_of holds when there is nothing to test; both callers
// therefore handle empty headers as present ones.
bool is_visible_ascii_or_tab(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 0x20 && byte <= 0x7e) || byte == '\t';
  });
}

std::optional<std::string> kept_location(const http::ResponseHead& head) {
  if (head.status < 300 || head.status > 399) return std::nullopt;
  const auto location = head.header("Location");
  if (!location || !is_visible_ascii_or_tab(*location)) return std::nullopt;
  return std::string(*location);
}

}  // namespace

// A missing type and an empty one differ: without the header the body is read, while an empty
// value matches none of the patterns and gives false. "image/svg+xml" is read because of "xml",
// "application/json" is not.
bool is_html_or_xml_response(const http::ResponseHead& head) {
  const auto content_type = head.header("Content-Type");
  if (!content_type || !is_visible_ascii_or_tab(*content_type)) return true;
  std::string lowered(*content_type);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return lowered.find("html") != std::string::npos || lowered.find("xml") != std::string::npos ||
         (lowered.size() >= 5 && lowered.starts_with("text/"));
}

std::optional<http::HttpClient> build_request_client(
    const CrawlConfig& config, const RequestCrawlerSeams& seams,
    std::shared_ptr<http::ConnectionPool> connections) {
  http::HttpClientBuilder builder;
  // With redirects off, a 3xx comes back as the answer itself, which is what lets kept_location
  // record its target.
  builder.redirect(http::RedirectPolicy::none())
      .pool_max_idle(2 * std::max<std::uint64_t>(config.concurrent_requests, 1))
      .pool_idle_timeout(std::chrono::seconds(30))
      .connection_pool(std::move(connections))
      .timeout(seams.timeout)
      .user_agent(config.user_agent);
  builder =
      http::install_guard_resolver(std::move(builder), config.enable_net_guard, seams.resolver);
  auto client = builder.build();
  if (client.ok()) return std::move(client).value();
  // The fallback below is built without the guard's resolver, so a guarded crawl must stop here
  // rather than fetch through it.
  if (config.enable_net_guard) return std::nullopt;
  auto fallback = http::HttpClientBuilder().timeout(seams.timeout).build();
  if (fallback.ok()) return std::move(fallback).value();
  return std::nullopt;
}

FetchResult fetch_page(const http::HttpClient& client, std::string_view url,
                       const FetchLimits& limits) {
  http::Request request = http::Request::get(std::string(url));
  request.timeout = limits.timeout;
  request.body_limit = limits.body_limit;
  request.read_body = &is_html_or_xml_response;
  auto sent = client.send(request);
  // This failure passes on whether it was a shortage; the body failure further down gives its
  // message alone.
  if (!sent.ok()) return FetchError{sent.error().message(), sent.error().is_shortage()};
  http::Response& response = sent.value();

  FetchEnvelope envelope;
  envelope.ttfb_millis = whole_millis(response.head_time);
  const std::string ttfb = std::to_string(envelope.ttfb_millis);
  log_info_with("log.ttfb_info", {{"url", url}, {"time", ttfb}});

  const std::uint16_t status = response.head.status;
  envelope.status_code = status;
  envelope.location = kept_location(response.head);
  envelope.total_load_time_millis = whole_millis(response.total_time);
  const bool success_or_redirect = status >= 200 && status <= 399;
  if (response.body_error) {
    if (success_or_redirect) return FetchError{response.body_error->message()};
  } else {
    envelope.content = http::decode_body_text(response.body, response.head.header("Content-Type"));
  }
  if (success_or_redirect) {
    const std::string total = std::to_string(envelope.total_load_time_millis);
    log_info_with("log.load_time_info", {{"url", url}, {"time", total}});
  }
  // The headers are moved out last, since the location and the body's decoding above still read
  // them.
  return FetchReply{std::move(envelope), std::move(response.head.headers)};
}

}  // namespace tarvelin::crawler
