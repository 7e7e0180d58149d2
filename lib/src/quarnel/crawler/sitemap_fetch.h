// Fetching one sitemap document as text, for the request crawler (with its keyed log lines)
// and for the browser crawler (silent; its caller decides what a failure means).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tarvelin::crawler {

class RequestCrawler;
struct BrowserCrawler;

// The sitemap protocol's own ceiling for an uncompressed sitemap file; a larger body is not
// read as a sitemap.
inline constexpr std::size_t kMaxSitemapBytes = 50 * 1024 * 1024;
// Redirects followed for one sitemap, as the network guard allows for any request chain.
inline constexpr std::size_t kMaxSitemapRedirects = 5;
inline constexpr std::chrono::seconds kSitemapRequestTimeout{30};

// A sitemap that could not be had or read; `message` is the display text.
struct SitemapError {
  std::string message;
};

template <typename T>
using SitemapResult = base::Result<T, SitemapError>;

// GETs `url` with the request crawler's client and returns the body decoded as UTF-8 (invalid
// sequences replaced), whatever charset the answer names. With the crawler's network guard on
// the URL must pass the guard first. Redirects (301, 302, 303, 307, 308 with a Location) are
// followed, at most kMaxSitemapRedirects, each target an http(s) URL that passes the guard when
// it is on. Logs "log.fetching_url" for every request, "log.request_failed" when no answer came,
// "log.response_text_failed" when the body could not be read (or exceeds kMaxSitemapBytes) and
// "log.content_fetched" on success. Any other status fails with the "log.http_error" text,
// without a log line.
SitemapResult<std::string> fetch_url_text(const RequestCrawler& crawler, std::string_view url);

// GETs `url` for the browser crawler with a client of its own: the crawl's user agent, the
// client's 30-second time-out and redirect rule, and the network guard when the crawl has it
// on. A status outside 200-299 fails with "HTTP error: " and the status; nothing is logged.
SitemapResult<std::string> fetch_browser_sitemap_text(const BrowserCrawler& crawler,
                                                      std::string_view url);

// "404 Not Found": the status number and its standard reason phrase ("<unknown status code>"
// without one).
std::string status_with_reason(std::uint16_t status);

}  // namespace tarvelin::crawler
