// robots.txt rules for one crawler: parsing a file into the Allow and Disallow rules of the
// groups that apply, and deciding whether a path may be fetched under them. Pure: no state,
// no input or output. A RobotsRules is never changed once built, so one instance is shared
// read-only by every page task of a crawl.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelin::base {
class Url;
}

namespace tarvelin::crawler {

struct RobotsRule {
  // The value after percent normalisation, without its end anchor.
  std::string pattern;
  bool allow = false;
  // The value ended in "$": the pattern must match the whole path.
  bool end_anchored = false;

  friend bool operator==(const RobotsRule&, const RobotsRule&) = default;
};

// A Crawl-delay as whole seconds plus nanoseconds. Values too large for it are held at the
// largest one, which every user caps anyway.
struct RobotsDelay {
  std::uint64_t seconds = 0;
  std::uint32_t nanos = 0;

  static RobotsDelay from_seconds(double seconds);
  double as_seconds() const { return static_cast<double>(seconds) + nanos / 1e9; }
  // The delay held at `max` at most, safe to add to a clock.
  std::chrono::nanoseconds capped_at(std::chrono::seconds max) const;

  friend bool operator==(const RobotsDelay&, const RobotsDelay&) = default;
};

struct RobotsRules {
  // The rules of the chosen groups, group after group in file order, lines in order.
  std::vector<RobotsRule> rules;
  std::optional<RobotsDelay> crawl_delay;
};

// `text` is UTF-8 (invalid bytes already replaced); `user_agent` the crawler's full string.
RobotsRules parse_robots_txt(std::string_view text, std::string_view user_agent);

// `path` is a URL path, optionally followed by "?" and a query.
bool robots_path_allowed(const RobotsRules& rules, std::string_view path);
// The path and, when the URL has a query (even an empty one), "?" and the query.
bool robots_url_allowed(const RobotsRules& rules, const base::Url& url);

// Decodes escapes of unreserved characters, upper-cases the hex digits of other escapes and
// escapes control, blank and non-ASCII bytes, so equal paths compare equal byte for byte.
std::string percent_normalize(std::string_view text);

// The leading run of ASCII letters, "_" and "-" of the trimmed text, lower-cased.
std::string user_agent_token(std::string_view text);

}  // namespace tarvelin::crawler
