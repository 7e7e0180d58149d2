/*
 * Both functions start from the member initialisers of CrawlConfig, so a default is changed there,
 * not here.
 */
#include "quarnel/config/crawl_config.h"

#include <utility>

namespace tarvelin {

CrawlConfig default_crawl_config() { return CrawlConfig{}; }

CrawlConfig CrawlConfig::with_url(std::string url) {
  CrawlConfig config = default_crawl_config();
  config.url = std::move(url);
  return config;
}

}  // namespace tarvelin
