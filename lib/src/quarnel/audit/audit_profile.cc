/*
 * Converts audit profiles to and from names and numeric codes; each name that audit_profile_name
 * gives for an enumerator parses back to the same profile.
 */
#include "quarnel/audit/audit_profile.h"

#include <array>
#include <string>
#include <utility>

#include "base/unicode.h"

namespace tarvelin {

std::string_view audit_profile_name(AuditProfile profile) noexcept {
  switch (profile) {
    case AuditProfile::kFull:
      return "full";
    case AuditProfile::kCritical:
      return "critical";
    case AuditProfile::kCore:
      return "core";
    case AuditProfile::kStandard:
      return "standard";
    case AuditProfile::kQuick:
      return "quick";
    case AuditProfile::kCustom:
      return "custom";
  }
  // Reached only by a value that is no enumerator.
  return "full";
}

std::optional<AuditProfile> audit_profile_from_code(std::uint32_t code) noexcept {
  // Compared before narrowing to eight bits, where 256 would turn into 0, kFull. The test relies
  // on kCustom being the highest code.
  if (code > static_cast<std::uint32_t>(AuditProfile::kCustom)) return std::nullopt;
  return static_cast<AuditProfile>(code);
}

std::optional<AuditProfile> parse_audit_profile(std::string_view text) {
  // The size must equal the number of entries: a spare slot would hold an empty name and let empty
  // text parse as kFull.
  static constexpr std::array<std::pair<std::string_view, AuditProfile>, 10> kAccepted = {{
      {"full", AuditProfile::kFull},
      {"critical", AuditProfile::kCritical},
      {"criticalonly", AuditProfile::kCritical},
      {"core", AuditProfile::kCore},
      {"coreoptimization", AuditProfile::kCore},
      {"standard", AuditProfile::kStandard},
      {"standardaudit", AuditProfile::kStandard},
      {"quick", AuditProfile::kQuick},
      {"quickscan", AuditProfile::kQuick},
      {"custom", AuditProfile::kCustom},
  }};
  // "Quick-Scan" becomes "quickscan", so table names must be lower-case letters and digits.
  const std::string normalized = base::retain_alphanumeric(base::to_lower(text));
  for (const auto& [name, profile] : kAccepted) {
    if (normalized == name) return profile;
  }
  return std::nullopt;
}

}  // namespace tarvelin
