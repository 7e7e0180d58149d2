// The part of a sitemap crawl before the URL loop: the crawl's base domain from the start URL,
// the start site's robots.txt in the cache, and the page URLs the sitemaps list appended to
// the URL stack. The request crawler reads nested sitemaps too and passes over any sitemap it
// cannot read; the browser crawler reads the start sitemap alone and stops at its first failure.
#pragma once

#include <cstddef>
#include <string_view>

#include "quarnel/crawler/sitemap_fetch.h"
#include "quarnel/http/http_client.h"

namespace tarvelin::crawler {

class RequestCrawler;
struct BrowserCrawler;

// Sitemap documents read per crawl, the start sitemap included; nested sitemaps beyond it are
// not read.
inline constexpr std::size_t kMaxSitemaps = 1000;
// Page URLs appended to the URL stack per crawl; further listed URLs are not queued.
inline constexpr std::size_t kMaxSitemapUrls = 200000;

// The target of the plain records that report the two limits.
inline constexpr std::string_view kSitemapLogTarget =
    "tarvelin_lib::quarnel::crawler::sitemap_crawl";

// Whether a listed text names a further sitemap: the path of an absolute URL (the whole text
// otherwise), lower-cased, ends with ".xml". Query and fragment play no part.
bool is_nested_sitemap(std::string_view listed);

// Request kind, with its keyed log lines. Fails only before anything is fetched: with the
// guard's setup error when the crawler has no client, or with the "log.invalid_sitemap_url"
// text when the start URL has no host. Otherwise hands back the client for the URL loop.
SitemapResult<http::HttpClient> queue_sitemap_urls(RequestCrawler& crawler,
                                                   std::string_view start_url);

// Browser kind, with plain log records to the log file. Fails with "Invalid sitemap URL", a
// fetch error or the reader's error; URLs appended before a failure stay queued.
SitemapResult<void> queue_sitemap_urls(BrowserCrawler& crawler, std::string_view start_url);

}  // namespace tarvelin::crawler
