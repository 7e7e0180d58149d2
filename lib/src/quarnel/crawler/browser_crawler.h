// The crawler kind that renders each page in a headless browser launched for that page alone,
// and keeps beside it the page as a plain GET sees it. It holds the crawl's state and nothing
// else: no browser, client or page data lives from one page to the next.
#pragma once

#include <string>
#include <string_view>

#include "quarnel/crawler/browser_crawler_fetch.h"
#include "quarnel/crawler/crawler_state.h"

namespace tarvelin::crawler {

struct BrowserCrawler {
  // What each page task holds to fetch with: the crawl's user agent.
  using FetchHandle = std::string;

  static FetchResult fetch_page(const FetchHandle& user_agent, std::string_view url) {
    return fetch_rendered_page(user_agent, url);
  }

  CrawlerState state;
};

}  // namespace tarvelin::crawler
