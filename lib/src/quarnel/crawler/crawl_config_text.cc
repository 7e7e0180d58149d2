/*
 * Concatenates the JSON by hand; nothing needs escaping, as the only values are a number and a
 * boolean.
 */
#include "quarnel/crawler/crawl_config_text.h"

namespace tarvelin::crawler {

std::string crawl_config_text(std::uint64_t concurrent_requests, bool disable_external_links) {
  return "{\"concurrent_requests\":" + std::to_string(concurrent_requests) +
         ",\"disable_external_links\":" + (disable_external_links ? "true" : "false") + "}";
}

}  // namespace tarvelin::crawler
