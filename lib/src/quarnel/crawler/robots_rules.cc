/*
 * Reads robots.txt line by line into groups and keeps just the rules that apply to one crawler.
 * parse_robots_txt feeds the lines to GroupParser, which adds each rule to the group opened last;
 * merge_chosen then selects groups by the names that crawler_tokens finds in the user agent. Group
 * names and crawler names both pass through user_agent_token, so plain equality is enough to
 * compare them. Lines that make no sense are dropped, and parsing itself reports no errors.
 */
#include "quarnel/crawler/robots_rules.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#include "base/unicode.h"

namespace tarvelin::crawler {
namespace {

enum class Directive { kNone, kUserAgent, kAllow, kDisallow, kCrawlDelay };

// Lives only while a file is parsed.
struct RobotsGroup {
  // Lower-case tokens, or "*". A name that starts with some other character is stored as an empty
  // string, which names_any skips.
  std::vector<std::string> user_agents;
  std::vector<RobotsRule> rules;
  std::optional<double> crawl_delay;
};

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kCompatible = "compatible;";

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), ascii_lower);
  return out;
}

Directive directive_for(std::string_view key) {
  if (key == "user-agent" || key == "useragent" || key == "user agent")
    return Directive::kUserAgent;
  if (key == "allow") return Directive::kAllow;
  if (key == "disallow" || key == "disalow" || key == "dissallow") return Directive::kDisallow;
  if (key == "crawl-delay" || key == "crawldelay") return Directive::kCrawlDelay;
  return Directive::kNone;
}

// A finite, non-negative number in the usual floating-point syntax; anything else is none.
std::optional<double> parse_delay(std::string_view text) {
  // The number reader takes a minus sign but no plus sign.
  if (text.starts_with('+')) text.remove_prefix(1);
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // The number must use up the whole text, so "5s" is refused. An empty value gets past this test
  // and is refused by its error code below.
  if (ptr != end) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Too small reads as zero, too large as infinity (refused below).
    const auto exponent = text.find_first_of("eE");
    // Both ends of the range give the same error code, so the exponent's sign tells them apart:
    // "1e-999" becomes 0, "1e999" infinity.
    const bool tiny = exponent != std::string_view::npos && exponent + 1 < text.size() &&
                      text[exponent + 1] == '-';
    value = tiny ? 0.0 : HUGE_VAL;
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  // The number reader also accepts "inf" and "nan", which end here too.
  if (!std::isfinite(value) || value < 0) return std::nullopt;
  return value == 0 ? 0.0 : value;  // negative zero counts as zero
}

std::vector<std::string> crawler_tokens(std::string_view user_agent) {
  std::vector<std::string> tokens;
  std::string whole = user_agent_token(user_agent);
  if (!whole.empty()) tokens.push_back(std::move(whole));
  const std::string lowered = ascii_lowered(user_agent);
  const auto at = lowered.find(kCompatible);
  if (at != std::string::npos) {
    // Lower-casing ASCII keeps the length, so a position found in the lowered copy is valid in the
    // original.
    std::string compatible = user_agent_token(user_agent.substr(at + kCompatible.size()));
    if (!compatible.empty() && (tokens.empty() || tokens.front() != compatible)) {
      tokens.push_back(std::move(compatible));
    }
  }
  return tokens;
}

// Collects groups in file order. Consecutive User-agent lines share one group while run_open_ is
// true; a rule or delay line ends the run, and the next User-agent line opens a new group.
class GroupParser {
 public:
  void line(std::string_view line) {
    // Cut before the colon is looked for, so a colon inside a comment cannot make the line a
    // directive.
    line = line.substr(0, line.find('#'));
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return;
    const std::string key = ascii_lowered(base::trim_white_space(line.substr(0, colon)));
    if (key.empty()) return;
    const std::string_view value = base::trim_white_space(line.substr(colon + 1));
    switch (directive_for(key)) {
      case Directive::kUserAgent:
        user_agent(value);
        break;
      case Directive::kAllow:
        rule(value, true);
        break;
      case Directive::kDisallow:
        rule(value, false);
        break;
      case Directive::kCrawlDelay:
        crawl_delay(value);
        break;
      // An unknown key leaves run_open_ alone, so a Sitemap line between two User-agent lines does
      // not split their group.
      case Directive::kNone:
        break;
    }
  }

  std::vector<RobotsGroup>& groups() { return groups_; }

 private:
  void user_agent(std::string_view value) {
    if (!run_open_ || groups_.empty()) groups_.emplace_back();
    groups_.back().user_agents.push_back(value == "*" ? std::string("*") : user_agent_token(value));
    run_open_ = true;
  }

  void rule(std::string_view value, bool allow) {
    // Ends the run even when the value is empty. "Disallow:" alone adds no rule and so blocks
    // nothing, and rules before the first User-agent line are dropped.
    run_open_ = false;
    if (value.empty() || groups_.empty()) return;
    // The anchor comes off before normalising, so only a literal "$" anchors; "%24" stays an
    // escape within the pattern.
    const bool anchored = value.ends_with('$');
    if (anchored) value.remove_suffix(1);
    groups_.back().rules.push_back({percent_normalize(value), allow, anchored});
  }

  void crawl_delay(std::string_view value) {
    run_open_ = false;
    const auto seconds = parse_delay(value);
    if (!seconds || groups_.empty()) return;
    auto& delay = groups_.back().crawl_delay;
    // Repeated delays keep the longest, within a group here and across groups in merge_chosen: 5
    // and then 2 stays 5.
    delay = delay ? std::max(*delay, *seconds) : *seconds;
  }

  std::vector<RobotsGroup> groups_;
  bool run_open_ = false;
};

bool names_any(const RobotsGroup& group, const std::vector<std::string>& tokens) {
  return std::any_of(group.user_agents.begin(), group.user_agents.end(), [&](const auto& name) {
    return !name.empty() && name != "*" &&
           std::find(tokens.begin(), tokens.end(), name) != tokens.end();
  });
}

bool names_star(const RobotsGroup& group) {
  return std::find(group.user_agents.begin(), group.user_agents.end(), "*") !=
         group.user_agents.end();
}

// Once one group names the crawler, the "*" groups are ignored, even if the named group has no
// rules. All groups that qualify are joined, and their rules are moved out, so `groups` is spent
// afterwards.
RobotsRules merge_chosen(std::vector<RobotsGroup>& groups, const std::vector<std::string>& tokens) {
  const bool any_named = std::any_of(groups.begin(), groups.end(),
                                     [&](const auto& group) { return names_any(group, tokens); });
  RobotsRules result;
  std::optional<double> delay;
  for (auto& group : groups) {
    if (any_named ? !names_any(group, tokens) : !names_star(group)) continue;
    std::move(group.rules.begin(), group.rules.end(), std::back_inserter(result.rules));
    if (group.crawl_delay)
      delay = delay ? std::max(*delay, *group.crawl_delay) : *group.crawl_delay;
  }
  if (delay) result.crawl_delay = RobotsDelay::from_seconds(*delay);
  return result;
}

}  // namespace

// Digits end the token as well: "ExampleBot2/1.0" gives "examplebot".
std::string user_agent_token(std::string_view text) {
  text = base::trim_white_space(text);
  std::string token;
  for (const char c : text) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && c != '_' && c != '-') break;
    token += ascii_lower(c);
  }
  return token;
}

RobotsRules parse_robots_txt(std::string_view text, std::string_view user_agent) {
  if (text.size() > 2 && text.starts_with(kByteOrderMark))
    text.remove_prefix(kByteOrderMark.size());
  GroupParser parser;
  while (!text.empty()) {
    // Either character ends a line, so CRLF yields an extra empty line, which GroupParser::line
    // drops for want of a colon.
    const auto end = text.find_first_of("\r\n");
    parser.line(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return merge_chosen(parser.groups(), crawler_tokens(user_agent));
}

}  // namespace tarvelin::crawler
