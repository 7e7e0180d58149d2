// The crawler kind that renders each page in a headless browser. Its fetch comes with the
// browser renderer; the crawl engine holds it through the crawler factory.
#pragma once

#include <string>

#include "quarnel/crawler/crawler_state.h"

namespace tarvelin::crawler {

struct BrowserCrawler {
  CrawlerState state;
};

}  // namespace tarvelin::crawler
