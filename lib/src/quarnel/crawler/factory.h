// The crawler factory: one crawler per crawl, of the kind the configuration asks for, with the
// crawl's state and its robots setting.
#pragma once

#include <concepts>
#include <string_view>
#include <variant>

#include "quarnel/audit/category_filter.h"
#include "quarnel/config/crawl_config.h"
#include "quarnel/crawler/browser_crawler.h"
#include "quarnel/crawler/fetch_envelope.h"
#include "quarnel/crawler/request_crawler.h"

namespace tarvelin::crawler {

// A crawler kind as the URL loop and the page task use it: each page task holds its own copy
// of the kind's fetch handle (the HTTP client, or the user agent of the browser crawler) and
// fetches one URL with it. The loop is made concrete per kind at build time; nothing is looked
// up at run time.
template <typename T>
concept Crawler = requires(const typename T::FetchHandle& handle, std::string_view url) {
  { T::fetch_page(handle, url) } -> std::same_as<FetchResult>;
};

// The kind the factory chose.
using AnyCrawler = std::variant<RequestCrawler, BrowserCrawler>;

// Logs the choice to the log file, then builds a BrowserCrawler when `spa` is set and a
// RequestCrawler otherwise; either way the robots respect flag ends as the inverse of
// ignore_robots. Never fails: a request crawler without a client shows it only when asked
// for its client.
AnyCrawler create_crawler(const CrawlConfig& config, CategoryFilter category_filter,
                          const RequestCrawlerSeams& seams = {});

}  // namespace tarvelin::crawler
