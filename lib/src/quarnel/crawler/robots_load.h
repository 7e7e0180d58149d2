// Loading one origin's robots.txt into rules, with its log lines. Every failure gives the
// empty rules, which allow every path.
#pragma once

#include <cstdint>
#include <string>

#include "quarnel/crawler/robots_cache.h"

namespace tarvelin::crawler {

RobotsRules load_robots_rules(RobotsCache& cache, const std::string& robots_url);

// "HTTP 503 Service Unavailable", or "HTTP 599 <unknown status code>" for a code without a
// standard reason phrase.
std::string http_status_text(std::uint16_t status);

// The shortest decimal text that reads back as the same double, without an exponent.
std::string delay_text(double seconds);

}  // namespace tarvelin::crawler
