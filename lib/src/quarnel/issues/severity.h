// Issue severity and the rule that gives every issue key its level.
#pragma once

#include <cstdint>
#include <optional>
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

// The key's level from the fixed table of keys, else from its category (the text before the
// first dot): security critical; meta, link, web_vitals, field_vitals, structured_data and
// ai_readiness high; js, css and i18n low; every other category medium. Case-sensitive.
Severity issue_severity(std::string_view key) noexcept;

}  // namespace tarvelin
