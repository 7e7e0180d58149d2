// Issue severity and the rule that gives every issue key its level.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tarvelin {

// The numeric value is the rank that consumers compare.
enum class Severity : std::uint8_t { kLow = 0, kMedium = 1, kHigh = 2, kCritical = 3 };

// Taken where a stored issue carries no severity.
inline constexpr Severity kDefaultSeverity = Severity::kMedium;

// "low", "medium", "high", "critical".
std::string_view severity_text(Severity severity) noexcept;

// Exactly one of the four lower-case words; anything else is none.
std::optional<Severity> parse_severity(std::string_view text) noexcept;

// One issue key and the level it is issued at: a row of a check's table.
struct IssueRule {
  std::string_view key;
  Severity severity;
  // False for the few keys whose message the check writes itself, not the catalogue.
  bool catalogued = true;
};

// The rows of every check's table, one list per check. Only the unit that gathers the tables
// sees every check, so it defines this (check_tables/check_tables.cc); the severity map is built
// from it once, on first use.
std::span<const std::span<const IssueRule>> issue_rule_lists() noexcept;

// The key's level from the checks' tables, else from its category (the text before the first
// dot): security critical; meta, link, web_vitals, field_vitals, structured_data and
// ai_readiness high; js, css and i18n low; every other category medium. Case-sensitive.
Severity issue_severity(std::string_view key) noexcept;

}  // namespace tarvelin
