#include "quarnel/crawler/sitemap_crawl.h"

#include <utility>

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
  process_url_stack(crawler, std::move(client).value(), seams);
  return {};
}

}  // namespace tarvelin::crawler
