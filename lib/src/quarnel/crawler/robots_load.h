// Loading one origin's robots.txt into rules, with its log lines. Every failure but one gives the
// empty rules, which allow every path: a fetch that no descriptor came free for within its wait
// gives none, so that a shortage never counts as robots.txt allowing everything.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "quarnel/crawler/robots_cache.h"

namespace tarvelin::crawler {

std::optional<RobotsRules> load_robots_rules(RobotsCache& cache, const std::string& robots_url);

// "HTTP 503 Service Unavailable", or "HTTP 599 <unknown status code>" for a code without a
// standard reason phrase.
std::string http_status_text(std::uint16_t status);

// The shortest decimal text that reads back as the same double, without an exponent.
std::string delay_text(double seconds);

}  // namespace tarvelin::crawler
