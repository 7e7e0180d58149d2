// The JSON line of a command result and the note built for it.
#include "quarnel/nl_commands/nl_command_result.h"

#include <gtest/gtest.h>

#include <limits>

namespace tarvelin::nl_commands {
namespace {

// Pins the exact text built from a command result: its JSON line, the names of intents and bands,
// and the explanatory note. The first tests fill a result by hand and compare the whole serialized
// string, so a renamed, moved or dropped member fails them. The later ones run tables of inputs
// through number formatting, naming, the confidence cut-offs and the assembly of the note.
TEST(NlCommandResult, WritesEveryMemberInDeclarationOrderWithNullsForAbsentValues) {
  NlCommandResult result;
  result.intent = NlIntent::kSetPerformance;
  // Inserted out of order: members of extracted come out sorted by name.
  result.extracted["unit"] = nullptr;
  result.extracted["rate_limit"] = std::uint64_t{500};
  result.suggested_cli_args = {"--rate-limit 500"};
  // Holds quotes, a backslash and a real newline. Each comes out escaped, which keeps the result
  // on one line; the expected text is a raw string, so the backslashes in it are literal output
  // characters.
  result.note = "say \"hi\"\\\n";
  result.rationale = {"one", "two"};
  EXPECT_EQ(serialize_nl_command_result(result),
            R"({"intent":"set_performance","confidence":0.0,"confidence_band":"low",)"
            R"("best_anchor":null,"extracted":{"rate_limit":500,"unit":null},)"
            R"("suggested_cli_args":["--rate-limit 500"],"requires_confirmation":false,)"
            R"("note":"say \"hi\"\\\n","rationale":["one","two"],"conflict":null})");
}

TEST(NlCommandResult, WritesSemanticDecisionConflictAndNonAsciiText) {
  NlCommandResult result;
  result.intent = NlIntent::kSetSafetyFlags;
  result.confidence = 0.9F;
  result.confidence_band = ConfidenceBand::kHigh;
  result.best_anchor = "stay on this site only";
  result.extracted["spa"] = true;
  result.extracted["disable_external_links"] = true;
  result.extracted["url"] = std::string("café.test");
  result.requires_confirmation = true;
  // The detected intents keep the order given here, unlike the members of extracted, which are
  // sorted.
  result.conflict = NlConflict{{NlIntent::kSetOutputFormat, NlIntent::kExportResults},
                               std::string(kAllowPrimaryWithSecondarySlots),
                               false};
  EXPECT_EQ(serialize_nl_command_result(result),
            R"({"intent":"set_safety_flags","confidence":0.9,"confidence_band":"high",)"
            R"("best_anchor":"stay on this site only",)"
            R"("extracted":{"disable_external_links":true,"spa":true,"url":"café.test"},)"
            R"("suggested_cli_args":[],"requires_confirmation":true,"note":"","rationale":[],)"
            R"("conflict":{"detected_intents":["set_output_format","export_results"],)"
            R"("strategy":"allow_primary_with_secondary_slots","requires_disambiguation":false}})");
}

TEST(NlCommandResult, ConfidenceIsTheShortestTextOfTheFloat) {
  struct Case {
    float confidence;
    const char* text;
  };
  // JSON has no NaN or infinity, so both become null, while a whole number keeps its decimal: 1.0,
  // not 1. For 0.123456789F the eight digits 0.12345679 are enough to read the same float back.
  for (const Case& c :
       {Case{0.85F, "0.85"}, Case{0.7F, "0.7"}, Case{1.0F, "1.0"}, Case{0.123456789F, "0.12345679"},
        Case{std::numeric_limits<float>::quiet_NaN(), "null"},
        Case{std::numeric_limits<float>::infinity(), "null"}}) {
    NlCommandResult result;
    result.confidence = c.confidence;
    const std::string json = serialize_nl_command_result(result);
    // The quoted key and the comma after the value bound the match, so 0.85 cannot pass on a
    // longer text such as 0.8500000238. This needs another member to follow confidence.
    EXPECT_NE(json.find(std::string("\"confidence\":") + c.text + ","), std::string::npos) << json;
  }
}

TEST(NlCommandResult, IntentAndBandNames) {
  struct Case {
    NlIntent intent;
    const char* name;
    const char* display;
  };
  for (const Case& c : {Case{NlIntent::kSetCrawlUrl, "set_crawl_url", "SetCrawlUrl"},
                        Case{NlIntent::kSetOutputFormat, "set_output_format", "SetOutputFormat"},
                        Case{NlIntent::kSetPerformance, "set_performance", "SetPerformance"},
                        Case{NlIntent::kSetAiModel, "set_ai_model", "SetAiModel"},
                        Case{NlIntent::kSetSafetyFlags, "set_safety_flags", "SetSafetyFlags"},
                        Case{NlIntent::kQueryMetrics, "query_metrics", "QueryMetrics"},
                        Case{NlIntent::kExportResults, "export_results", "ExportResults"},
                        Case{NlIntent::kUnknown, "unknown", "Unknown"}}) {
    EXPECT_EQ(nl_intent_name(c.intent), c.name);
    EXPECT_EQ(format_nl_intent_name(c.intent), c.display);
  }
  struct BandCase {
    float confidence;
    ConfidenceBand band;
  };
  // Both cut-offs belong to the upper band: 0.85 is high and 0.70 is medium. The float 0.70F is
  // really about 0.69999999, so comparing it with a double 0.70 would drop it to low. NaN has to
  // end in low, although it compares false with every number.
  for (const BandCase& c :
       {BandCase{1.0F, ConfidenceBand::kHigh}, BandCase{0.85F, ConfidenceBand::kHigh},
        BandCase{0.8499F, ConfidenceBand::kMedium}, BandCase{0.70F, ConfidenceBand::kMedium},
        BandCase{0.6999F, ConfidenceBand::kLow}, BandCase{0.0F, ConfidenceBand::kLow},
        BandCase{std::numeric_limits<float>::quiet_NaN(), ConfidenceBand::kLow}}) {
    EXPECT_EQ(confidence_band_for(c.confidence), c.band) << c.confidence;
  }
  EXPECT_EQ(confidence_band_name(ConfidenceBand::kHigh), "high");
  EXPECT_EQ(confidence_band_name(ConfidenceBand::kMedium), "medium");
  EXPECT_EQ(confidence_band_name(ConfidenceBand::kLow), "low");
}

TEST(IntentExplanation, SentenceClauseAndRationale) {
  struct Case {
    NlIntent intent;
    bool confirm;
    std::vector<std::string> rationale;
    const char* note;
  };
  // The confirmation clause goes before the full stop of the sentence, as in the third case.
  // Reasons follow after "Rationale:", joined by "; ", and an empty list leaves that label out
  // altogether, as in the last case.
  const Case cases[] = {
      {NlIntent::kUnknown,
       false,
       {"No strong lexical or semantic mapping found"},
       "Could not confidently map the request to a known command. Rationale: No strong lexical "
       "or semantic mapping found"},
      {NlIntent::kQueryMetrics,
       false,
       {"Matched metrics/question intent lexical cues"},
       "Detected crawl metrics question. Use query_crawl_metrics_nl_ffi to execute against "
       "crawl.db. Rationale: Matched metrics/question intent lexical cues"},
      {NlIntent::kSetAiModel,
       true,
       {"Detected provider 'openai'", "Mapped model alias/version from prompt"},
       "Detected AI provider/model preference and requires confirmation due to risk profile. "
       "Rationale: Detected provider 'openai'; Mapped model alias/version from prompt"},
      {NlIntent::kSetOutputFormat, false, {}, "Detected output format change."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(intent_explanation(c.intent, c.confirm, c.rationale), c.note);
  }
}

}  // namespace
}  // namespace tarvelin::nl_commands
