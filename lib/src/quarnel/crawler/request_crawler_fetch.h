// The request crawler's fetch: pages fetched with a plain HTTP GET, without rendering.
//
// fetch_page blocks its thread for the whole request (libcurl's easy interface): the URL loop
// runs it on a worker of the crawl's pool. Copies of the client handle share one connection
// pool, so concurrent fetches of one crawl reuse connections and TLS sessions.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include "quarnel/config/crawl_config.h"
#include "quarnel/crawler/fetch_envelope.h"
#include "quarnel/http/http_client.h"

namespace tarvelin::net_guard {
class GuardedResolver;
}

namespace tarvelin::crawler {

// Bodies are read up to 10 MiB; the rest is never read.
inline constexpr std::size_t kBodyLimit = 10 * 1024 * 1024;
inline constexpr std::chrono::milliseconds kFetchTimeout{30000};

struct FetchLimits {
  // The client's own time-out (30 s for every client the crawler builds) when absent.
  std::optional<std::chrono::milliseconds> timeout;
  std::size_t body_limit = kBodyLimit;
};

// What tests may replace in the crawler's client; a real crawl uses the defaults.
struct RequestCrawlerSeams {
  std::chrono::milliseconds timeout = kFetchTimeout;
  // The guarded client's resolver; null means a new one with the system's lookup.
  std::shared_ptr<const net_guard::GuardedResolver> resolver;
};

// Whether a body is worth reading: no Content-Type, a value that is not visible ASCII, or one
// that (lower-cased) contains "html" or "xml" or begins with "text/" and is at least five
// characters long.
bool is_html_or_xml_response(const http::ResponseHead& head);

// The request crawler's client: no redirects, 2 x concurrent_requests idle connections, 30 s
// idle and request time-outs, the configured user agent, and the network guard when the
// configuration sets it. When it cannot be built (an invalid user agent) a guarded crawl gets
// no client; an unguarded one gets a client with the defaults instead. Given `connections`,
// the client keeps its connections there, beside those of the crawl's other page requests.
std::optional<http::HttpClient> build_request_client(
    const CrawlConfig& config, const RequestCrawlerSeams& seams = {},
    std::shared_ptr<http::ConnectionPool> connections = nullptr);

// GETs `url` and writes the envelope: "__ttfb_millis", "__total_load_time_millis",
// "__content" (the body decoded to UTF-8, empty when its type is not read), "__status_code"
// and, for a 3xx answer with a visible-ASCII Location, "__location". Logs "log.ttfb_info",
// and "log.load_time_info" for statuses 200 to 399. Fails when no answer arrived, or when the
// body of a 200-399 answer failed; the body of any other status that fails is empty content.
FetchResult fetch_page(const http::HttpClient& client, std::string_view url,
                       const FetchLimits& limits = {});

}  // namespace tarvelin::crawler
