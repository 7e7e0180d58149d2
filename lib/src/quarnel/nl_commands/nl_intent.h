// What a natural-language command asks for, and how sure the interpreter is of it.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarvelin::nl_commands {

// The codes order the detected-intent list of a request; they never change.
enum class NlIntent : std::uint8_t {
  kSetCrawlUrl = 0,
  kSetOutputFormat = 1,
  kSetPerformance = 2,
  kSetAiModel = 3,
  kSetSafetyFlags = 4,
  kQueryMetrics = 5,
  kExportResults = 6,
  kUnknown = 7,
};

enum class ConfidenceBand : std::uint8_t {
  kHigh = 0,
  kMedium = 1,
  kLow = 2,
};

// The snake-case name hosts read ("set_crawl_url" ... "unknown").
std::string_view nl_intent_name(NlIntent intent) noexcept;

// The display name ("SetCrawlUrl" ... "Unknown"), used only in the rationale about a request
// that names several intents.
std::string_view format_nl_intent_name(NlIntent intent) noexcept;

// "high", "medium" or "low".
std::string_view confidence_band_name(ConfidenceBand band) noexcept;

// 0.85 or more is high, 0.70 or more medium, anything else (NaN included) low.
ConfidenceBand confidence_band_for(float confidence) noexcept;

}  // namespace tarvelin::nl_commands
