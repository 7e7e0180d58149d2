// A crawl that starts from a sitemap: the sitemap walk fills the URL stack with the page URLs
// the sitemaps list, then the URL loop crawls them and the links found on them, as in any
// crawl. The start URL itself is never queued as a page.
#pragma once

#include <string_view>

#include "quarnel/crawler/sitemap_fetch.h"
#include "quarnel/crawler/sitemap_walk.h"

namespace tarvelin::crawler {

class RequestCrawler;
struct BrowserCrawler;
struct UrlLoopSeams;

// Blocks until the URL loop has ended. Fails only when the crawl cannot start (no HTTP client,
// a start URL without a host); sitemaps that cannot be read are logged and passed over, and the
// loop runs on whatever was queued. The error's text is the crawl's error.
SitemapResult<void> crawl_sitemap(RequestCrawler& crawler, std::string_view start_url);
SitemapResult<void> crawl_sitemap(RequestCrawler& crawler, std::string_view start_url,
                                  const UrlLoopSeams& seams);
// The browser crawl: only the start sitemap is read (nested ones are passed over), and each
// page task gets the crawl's user agent.
SitemapResult<void> crawl_sitemap(BrowserCrawler& crawler, std::string_view start_url);

}  // namespace tarvelin::crawler
