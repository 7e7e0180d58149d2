// The request crawler: the crawler kind that fetches pages with a plain HTTP client. It owns
// the crawl's state and the client that every page task copies.
#pragma once

#include <optional>
#include <string_view>

#include "quarnel/audit/category_filter.h"
#include "quarnel/config/crawl_config.h"
#include "quarnel/crawler/crawler_state.h"
#include "quarnel/crawler/fetch_envelope.h"
#include "quarnel/crawler/request_crawler_fetch.h"
#include "quarnel/http/http_client.h"

namespace tarvelin::crawler {

// The text of guard_setup_error's failure.
inline constexpr std::string_view kGuardSetupError = "The network guard could not be set up";

class RequestCrawler {
 public:
  // What each page task holds to fetch with: a copy of the crawler's client.
  using FetchHandle = http::HttpClient;

  // Builds the client (build_request_client), then the crawl's state, and sets the robots
  // respect flag to the inverse of ignore_robots, logging "log.robots_ignored" when robots.txt
  // is ignored. Never fails.
  RequestCrawler(const CrawlConfig& config, CategoryFilter category_filter,
                 const RequestCrawlerSeams& seams = {});

  static FetchResult fetch_page(const FetchHandle& client, std::string_view url) {
    return crawler::fetch_page(client, url);
  }

  // A copy of the client, or kGuardSetupError when the guard was on and the client could not
  // be built. Callers get their client here before they fetch anything.
  http::HttpResult<http::HttpClient> guard_setup_error() const;

  CrawlerState& state() noexcept { return state_; }
  const CrawlerState& state() const noexcept { return state_; }
  bool network_guard() const noexcept { return network_guard_; }

 private:
  CrawlerState state_;
  std::optional<http::HttpClient> client_;
  bool network_guard_;
};

}  // namespace tarvelin::crawler
