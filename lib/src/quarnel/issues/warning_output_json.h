// The JSON form of an issue: {"message", "key", "link", "severity"} in that order, null for an
// absent key or link, the severity as its word.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "quarnel/issues/warning_output.h"

namespace tarvelin {

// For nlohmann's conversions (`json j = issue;`, `j.get<WarningOutput>()`). from_json throws
// nlohmann::json::exception for a record that does not decode.
void to_json(nlohmann::json& out, const WarningOutput& issue);
void to_json(nlohmann::ordered_json& out, const WarningOutput& issue);
void from_json(const nlohmann::json& in, WarningOutput& issue);
void from_json(const nlohmann::ordered_json& in, WarningOutput& issue);

// Compact JSON text.
std::string warning_to_json_text(const WarningOutput& issue);

// Reads a record: "message" is required; "key" and "link" may be null or missing; a missing
// "severity" reads as medium, a present one must be one of the four lower-case words. Other
// members are ignored. None when the text or the record does not decode.
std::optional<WarningOutput> warning_from_json_text(std::string_view text);

}  // namespace tarvelin
