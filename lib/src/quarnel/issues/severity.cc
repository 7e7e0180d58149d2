/*
 * Converts severities to and from their words and finds the level of an issue key. A key is looked
 * up in a map gathered from the checks' tables on first use, and only a key missing there falls
 * back to the level of its category.
 */
#include "quarnel/issues/severity.h"

#include <unordered_map>

namespace tarvelin {
namespace {

// Built once from the checks' tables. A key listed twice keeps its first level; the catalogue
// test makes sure no table disagrees with another.
const std::unordered_map<std::string_view, Severity>& issue_severity_map() {
  // The map's keys are views into the tables, so the tables' text must stay in place for the rest
  // of the program.
  static const std::unordered_map<std::string_view, Severity> map = [] {
    std::unordered_map<std::string_view, Severity> levels;
    for (const std::span<const IssueRule> rules : issue_rule_lists()) {
      for (const IssueRule& rule : rules) levels.emplace(rule.key, rule.severity);
    }
    return levels;
  }();
  return map;
}

Severity category_severity(std::string_view category) noexcept {
  if (category == "security") return Severity::kCritical;
  if (category == "meta" || category == "link" || category == "web_vitals" ||
      category == "field_vitals" || category == "structured_data" || category == "ai_readiness") {
    return Severity::kHigh;
  }
  if (category == "js" || category == "css" || category == "i18n") return Severity::kLow;
  return Severity::kMedium;
}

}  // namespace

std::string_view severity_text(Severity severity) noexcept {
  switch (severity) {
    case Severity::kLow:
      return "low";
    case Severity::kMedium:
      return "medium";
    case Severity::kHigh:
      return "high";
    case Severity::kCritical:
      return "critical";
  }
  // Reached only by a value outside the four enumerators, such as one made by a cast.
  return "medium";
}

std::optional<Severity> parse_severity(std::string_view text) noexcept {
  if (text == "low") return Severity::kLow;
  if (text == "medium") return Severity::kMedium;
  if (text == "high") return Severity::kHigh;
  if (text == "critical") return Severity::kCritical;
  return std::nullopt;
}

Severity issue_severity(std::string_view key) noexcept {
  const auto& map = issue_severity_map();
  if (const auto entry = map.find(key); entry != map.end()) return entry->second;
  // For a key in no table, "meta.x.y" is cut to "meta" and gives high. Without a dot, find returns
  // npos and substr takes the whole key; an empty key ends as medium.
  return category_severity(key.substr(0, key.find('.')));
}

}  // namespace tarvelin
