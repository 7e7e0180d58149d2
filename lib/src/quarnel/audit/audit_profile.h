// Audit profiles: how much of the analysis a crawl performs.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tarvelin {

// The numeric values are the codes of the C interface.
enum class AuditProfile : std::uint8_t {
  kFull = 0,
  kCritical = 1,
  kCore = 2,
  kStandard = 3,
  kQuick = 4,
  kCustom = 5
};

// "full", "critical", "core", "standard", "quick", "custom".
std::string_view audit_profile_name(AuditProfile profile) noexcept;

// The profile of a C code 0 to 5, or none.
std::optional<AuditProfile> audit_profile_from_code(std::uint32_t code) noexcept;

// Accepts a profile name in any case and with any blanks, hyphens, underscores or punctuation:
// after full Unicode lower-casing and keeping only letters and digits, one of "full",
// "critical", "criticalonly", "core", "coreoptimization", "standard", "standardaudit",
// "quick", "quickscan", "custom". Anything else, the empty text included, is none.
std::optional<AuditProfile> parse_audit_profile(std::string_view text);

}  // namespace tarvelin
