/*
 * Maps intents and confidence bands to fixed text, and a similarity score to its band. Intents
 * have two spellings: snake_case for the JSON record and CamelCase for the conflict rationale. The
 * returned views refer to string literals, so they stay valid for the whole run.
 */
#include "quarnel/nl_commands/nl_intent.h"

namespace tarvelin::nl_commands {

std::string_view nl_intent_name(NlIntent intent) noexcept {
  switch (intent) {
    case NlIntent::kSetCrawlUrl:
      return "set_crawl_url";
    case NlIntent::kSetOutputFormat:
      return "set_output_format";
    case NlIntent::kSetPerformance:
      return "set_performance";
    case NlIntent::kSetAiModel:
      return "set_ai_model";
    case NlIntent::kSetSafetyFlags:
      return "set_safety_flags";
    case NlIntent::kQueryMetrics:
      return "query_metrics";
    case NlIntent::kExportResults:
      return "export_results";
    // Shares the fallback with any value outside the enumeration, so the function returns a name
    // for every input.
    case NlIntent::kUnknown:
      break;
  }
  return "unknown";
}

// Used by intent_list_text, whose output ends up in text that users read.
std::string_view format_nl_intent_name(NlIntent intent) noexcept {
  switch (intent) {
    case NlIntent::kSetCrawlUrl:
      return "SetCrawlUrl";
    case NlIntent::kSetOutputFormat:
      return "SetOutputFormat";
    case NlIntent::kSetPerformance:
      return "SetPerformance";
    case NlIntent::kSetAiModel:
      return "SetAiModel";
    case NlIntent::kSetSafetyFlags:
      return "SetSafetyFlags";
    case NlIntent::kQueryMetrics:
      return "QueryMetrics";
    case NlIntent::kExportResults:
      return "ExportResults";
    case NlIntent::kUnknown:
      break;
  }
  return "Unknown";
}

std::string_view confidence_band_name(ConfidenceBand band) noexcept {
  switch (band) {
    case ConfidenceBand::kHigh:
      return "high";
    case ConfidenceBand::kMedium:
      return "medium";
    case ConfidenceBand::kLow:
      break;
  }
  return "low";
}

// Limits are inclusive: 0.85 is high, 0.84 and 0.70 are medium, and the 0 of a cue-word decision
// is low.
ConfidenceBand confidence_band_for(float confidence) noexcept {
  // Written so that NaN fails both comparisons and lands in the low band.
  if (confidence >= 0.85F) return ConfidenceBand::kHigh;
  // The same limit as the acceptance floor in semantic_decision; change them together.
  if (confidence >= 0.70F) return ConfidenceBand::kMedium;
  return ConfidenceBand::kLow;
}

}  // namespace tarvelin::nl_commands
