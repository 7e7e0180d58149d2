/*
 * Runs the sitemap walk to its end before the URL loop starts, so the loop finds the stack in the
 * crawler already filled. If queueing fails, its error is returned and the loop never runs.
 */
#include "quarnel/crawler/sitemap_crawl.h"

#include <utility>

#include "quarnel/crawler/browser_crawler.h"
#include "quarnel/crawler/request_crawler.h"
#include "quarnel/crawler/url_loop.h"

namespace tarvelin::crawler {

SitemapResult<void> crawl_sitemap(RequestCrawler& crawler, std::string_view start_url) {
  return crawl_sitemap(crawler, start_url, UrlLoopSeams{});
}

SitemapResult<void> crawl_sitemap(RequestCrawler& crawler, std::string_view start_url,
                                  const UrlLoopSeams& seams) {
  SitemapResult<http::HttpClient> client = queue_sitemap_urls(crawler, start_url);
  if (!client) return std::move(client).error();
  // The client that came back from queueing is moved into the loop, which owns it from here.
  process_url_stack(crawler, std::move(client).value(), seams);
  return {};
}

SitemapResult<void> crawl_sitemap(BrowserCrawler& crawler, std::string_view start_url) {
  SitemapResult<void> queued = queue_sitemap_urls(crawler, start_url);
  if (!queued) return queued;
  // Queueing returns no client here; the loop gets its own copy of the user agent instead.
  process_url_stack(crawler, std::string(crawler.state.analyzer_settings->user_agent));
  return {};
}

}  // namespace tarvelin::crawler
