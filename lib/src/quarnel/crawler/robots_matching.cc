#include <cstring>

#include "base/url.h"
#include "quarnel/crawler/robots_rules.h"

namespace tarvelin::crawler {
namespace {

constexpr std::string_view kRobotsPath = "/robots.txt";

// The first occurrence of `needle` in `haystack` at or after `from`. glibc's memmem is
// linear in the lengths, so no pattern can make matching quadratic.
std::size_t find_from(std::string_view haystack, std::string_view needle, std::size_t from) {
  if (needle.empty()) return from;
  const void* hit =
      ::memmem(haystack.data() + from, haystack.size() - from, needle.data(), needle.size());
  return hit == nullptr ? std::string_view::npos
                        : static_cast<std::size_t>(static_cast<const char*>(hit) - haystack.data());
}

// "*" matches any run of bytes. The literal pieces between the stars are placed leftmost,
// one after the other, which finds a match whenever one exists; an anchored pattern's last
// piece must end the path instead.
bool pattern_matches(std::string_view pattern, bool end_anchored, std::string_view path) {
  auto star = pattern.find('*');
  const std::string_view first = pattern.substr(0, star);
  if (star == std::string_view::npos) {
    return end_anchored ? path == first : path.starts_with(first);
  }
  if (!path.starts_with(first)) return false;
  std::size_t at = first.size();
  std::string_view limit = path;
  std::string_view rest = pattern.substr(star + 1);
  if (end_anchored) {
    const auto last_star = rest.rfind('*');
    const std::string_view last =
        last_star == std::string_view::npos ? rest : rest.substr(last_star + 1);
    if (path.size() < at + last.size() || !path.ends_with(last)) return false;
    limit = path.substr(0, path.size() - last.size());
    rest = last_star == std::string_view::npos ? std::string_view() : rest.substr(0, last_star);
  }
  while (!rest.empty()) {
    star = rest.find('*');
    const std::string_view piece = rest.substr(0, star);
    const auto hit = find_from(limit, piece, at);
    if (hit == std::string_view::npos) return false;
    at = hit + piece.size();
    rest = star == std::string_view::npos ? std::string_view() : rest.substr(star + 1);
  }
  return true;
}

std::size_t weight(const RobotsRule& rule) {
  return rule.pattern.size() + (rule.end_anchored ? 1 : 0);
}

}  // namespace

bool robots_path_allowed(const RobotsRules& rules, std::string_view path) {
  if (path == kRobotsPath) return true;
  const std::string normalized = percent_normalize(path.empty() ? std::string_view("/") : path);
  const RobotsRule* best = nullptr;
  for (const auto& rule : rules.rules) {
    if (!pattern_matches(rule.pattern, rule.end_anchored, normalized)) continue;
    if (best == nullptr || weight(rule) > weight(*best) ||
        (weight(rule) == weight(*best) && rule.allow && !best->allow)) {
      best = &rule;
    }
  }
  return best == nullptr || best->allow;
}

bool robots_url_allowed(const RobotsRules& rules, const base::Url& url) {
  std::string path(url.pathname());
  if (const auto query = url.query()) {
    path += '?';
    path += *query;
  }
  return robots_path_allowed(rules, path);
}

}  // namespace tarvelin::crawler
