// The record a natural-language command becomes: the intent, the values found, the command
// arguments that would express it, and why. Hosts read it as one line of JSON.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quarnel/nl_commands/nl_intent.h"

namespace tarvelin::nl_commands {

// One value found in a request: a text, a count, a switch, or "not found" (written null).
using ExtractedValue = std::variant<std::nullptr_t, bool, std::uint64_t, std::string>;

// Keyed by member name; std::map keeps the names in ascending byte order, the order in which
// they are written whatever the order they were found in.
using ExtractedValues = std::map<std::string, ExtractedValue, std::less<>>;

inline constexpr std::string_view kRequireDisambiguation = "require_disambiguation";
inline constexpr std::string_view kAllowPrimaryWithSecondarySlots =
    "allow_primary_with_secondary_slots";

// Two or more intents named in one request.
struct NlConflict {
  std::vector<NlIntent> detected_intents;  // sorted by code, no duplicates
  std::string strategy;                    // one of the two strategies above
  bool requires_disambiguation = false;    // true exactly with kRequireDisambiguation

  friend bool operator==(const NlConflict&, const NlConflict&) = default;
};

struct NlCommandResult {
  NlIntent intent = NlIntent::kUnknown;
  // Similarity of the accepted anchor prompt; 0 for a decision made on cue words and for
  // kUnknown.
  float confidence = 0.0F;
  ConfidenceBand confidence_band = ConfidenceBand::kLow;
  std::optional<std::string> best_anchor;
  ExtractedValues extracted;
  // Each entry one flag, alone or followed by a blank and its value.
  std::vector<std::string> suggested_cli_args;
  bool requires_confirmation = false;
  std::string note;
  std::vector<std::string> rationale;
  std::optional<NlConflict> conflict;
};

// The record as one compact line of JSON, members in declaration order.
std::string serialize_nl_command_result(const NlCommandResult& result);

// The note shown to the user: the intent's sentence, the confirmation clause or a full stop,
// then " Rationale: " and the lines joined with "; " when there are any.
std::string intent_explanation(NlIntent intent, bool requires_confirmation,
                               const std::vector<std::string>& rationale);

}  // namespace tarvelin::nl_commands
