/*
 * Sets up the crawler's state and its client; a client that could not be built stays empty until
 * guard_setup_error reports it.
 */
#include "quarnel/crawler/request_crawler.h"

namespace tarvelin::crawler {

// state_ must stay declared before client_, whose builder takes state_.connections.
RequestCrawler::RequestCrawler(const CrawlConfig& config, CategoryFilter category_filter,
                               const RequestCrawlerSeams& seams)
    : state_(config, category_filter),
      client_(build_request_client(config, seams, state_.connections)),
      network_guard_(config.enable_net_guard) {
  apply_ignore_robots(state_, config.ignore_robots);
}

http::HttpResult<http::HttpClient> RequestCrawler::guard_setup_error() const {
  if (client_) return *client_;
  return http::HttpError(http::HttpError::Kind::kBuilder, std::string(kGuardSetupError));
}

}  // namespace tarvelin::crawler
