// The command interpreter: cue-word decisions with their exact JSON, conflicts, slot filling,
// and the fallback on meaning through a stand-in embedder and a small random BERT model.
#include "quarnel/nl_commands/nl_command_interpreter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/bert_model_fixture.h"

namespace tarvelin::nl_commands {
namespace {

// No sentence model installed.
std::optional<TextEmbedder> no_model() { return std::nullopt; }

// Runs one prompt with no model and a new cache, so the decision can come from cue words alone,
// and returns the whole result as JSON text.
std::string interpret_without_model(std::string_view prompt) {
  AnchorEmbeddingCache cache;
  return serialize_nl_command_result(interpret_nl_command(prompt, no_model, cache));
}

// Compares complete JSON strings, so key order, the 0.0 form of the confidence, null fields and
// the wording of each note are all fixed here. A change to any rationale text has to be made twice
// in a row, because the note repeats the rationale joined with "; " unless the request needs
// disambiguation.
TEST(InterpretNlCommand, CueWordDecisionsAsJson) {
  struct Case {
    const char* prompt;
    const char* json;
  };
  // The extracted keys come out in alphabetical order, while the arguments follow an order of
  // their own: in the first row concurrent_requests precedes url among the values, but the URL
  // argument comes first.
  const Case cases[] = {
      {"crawl shop.test with 50 threads",
       R"({"intent":"set_crawl_url","confidence":0.0,"confidence_band":"low","best_anchor":null,)"
       R"("extracted":{"concurrent_requests":50,"url":"shop.test"},)"
       R"("suggested_cli_args":["--url-to-begin-crawl shop.test","--concurrent-requests 50"],)"
       R"("requires_confirmation":true,"note":"Detected crawl target URL update and requires )"
       R"(confirmation due to risk profile. Rationale: Matched crawl/scan URL intent signals; )"
       R"(Detected concurrent request override","rationale":["Matched crawl/scan URL intent )"
       R"(signals","Detected concurrent request override"],"conflict":{"detected_intents":)"
       R"(["set_crawl_url","set_performance"],"strategy":"allow_primary_with_secondary_slots",)"
       R"("requires_disambiguation":false}})"},
      {"export results",
       R"({"intent":"export_results","confidence":0.0,"confidence_band":"low",)"
       R"("best_anchor":null,"extracted":{"action":"generate_output"},)"
       R"("suggested_cli_args":["--generate-output"],"requires_confirmation":true,)"
       R"("note":"Detected export/output request and requires confirmation due to risk )"
       R"(profile. Rationale: Detected export/generate output request",)"
       R"("rationale":["Detected export/generate output request"],"conflict":null})"},
      {"how many broken links, and export them",
       R"({"intent":"unknown","confidence":0.0,"confidence_band":"low","best_anchor":null,)"
       R"("extracted":{"raw_input":"how many broken links, and export them"},)"
       R"("suggested_cli_args":[],"requires_confirmation":true,"note":"Multiple intents )"
       R"(detected in one prompt. Please split into a single command or clarify which action )"
       R"(to run first.","rationale":["Detected multiple intents: [QueryMetrics, )"
       R"(ExportResults]","Request requires user disambiguation before executing a command"],)"
       R"("conflict":{"detected_intents":["query_metrics","export_results"],)"
       R"("strategy":"require_disambiguation","requires_disambiguation":true}})"},
      {"set rate to 500ms",
       R"({"intent":"set_performance","confidence":0.0,"confidence_band":"low",)"
       R"("best_anchor":null,"extracted":{"rate_limit":500,"unit":"ms"},)"
       R"("suggested_cli_args":["--rate-limit 500"],"requires_confirmation":false,)"
       R"("note":"Detected performance tuning request. Rationale: Extracted numeric )"
       R"(performance value '500' with unit context","rationale":["Extracted numeric )"
       R"(performance value '500' with unit context"],"conflict":null})"},
      {"how many pages have a title?",
       R"({"intent":"query_metrics","confidence":0.0,"confidence_band":"low",)"
       R"("best_anchor":null,"extracted":{"query":"how many pages have a title?"},)"
       R"("suggested_cli_args":[],"requires_confirmation":false,"note":"Detected crawl )"
       R"(metrics question. Use query_crawl_metrics_nl_ffi to execute against crawl.db. )"
       R"(Rationale: Matched metrics/question intent lexical cues","rationale":["Matched )"
       R"(metrics/question intent lexical cues"],"conflict":null})"},
      {"use Claude sonnet please",
       R"({"intent":"set_ai_model","confidence":0.0,"confidence_band":"low",)"
       R"("best_anchor":null,"extracted":{"model":"claude-3-5-sonnet-20241022",)"
       R"("provider":"anthropic"},"suggested_cli_args":["--use-anthropic-analyzer",)"
       R"("--anthropic-model claude-3-5-sonnet-20241022"],"requires_confirmation":true,)"
       R"("note":"Detected AI provider/model preference and requires confirmation due to risk )"
       R"(profile. Rationale: Detected provider 'anthropic'; Mapped model alias/version from )"
       R"(prompt","rationale":["Detected provider 'anthropic'","Mapped model alias/version )"
       R"(from prompt"],"conflict":null})"},
      // A sample's own wording decided by cue words is no more certain than any other.
      {"Turn on SPA mode",
       R"({"intent":"set_safety_flags","confidence":0.0,"confidence_band":"low",)"
       R"("best_anchor":null,"extracted":{"spa":true},"suggested_cli_args":["--spa"],)"
       R"("requires_confirmation":false,"note":"Detected crawl safety/scope setting request. )"
       R"(Rationale: Matched safety/scope lexical guards; Detected SPA mode request",)"
       R"("rationale":["Matched safety/scope lexical guards","Detected SPA mode request"],)"
       R"("conflict":null})"},
      {"hello there",
       R"({"intent":"unknown","confidence":0.0,"confidence_band":"low","best_anchor":null,)"
       R"("extracted":{},"suggested_cli_args":[],"requires_confirmation":false,)"
       R"("note":"Could not confidently map the request to a known command. Rationale: No )"
       R"(strong lexical or semantic mapping found","rationale":["No strong lexical or )"
       R"(semantic mapping found"],"conflict":null})"},
  };
  for (const Case& c : cases) EXPECT_EQ(interpret_without_model(c.prompt), c.json) << c.prompt;
}

// The intent, arguments, values and conflict of each prompt, without a model.
TEST(InterpretNlCommand, IntentsSlotsAndConflicts) {
  // One prompt with its expected result. The arguments are compared as a list, so their order
  // counts as well as their text.
  struct Case {
    const char* prompt;
    NlIntent intent;
    std::vector<std::string> args;
    // The values are typed: a number has to be a std::uint64_t, a flag a bool, and a unit that was
    // not found is an explicit null entry rather than a missing key.
    ExtractedValues extracted;
    bool confirm;
    // Left out for a row that expects no conflict at all. A row that names a strategy expects the
    // conflict to be present.
    std::optional<std::string> strategy = std::nullopt;
  };
  const std::string placeholder = "--url-to-begin-crawl " + std::string(kPlaceholderStartUrl);
  // The row with 49 threads sits just under the limit for confirmation; the JSON test above has
  // the same prompt with 50 threads, which does require it. "crawl the whole site" names no thread
  // count and needs confirmation because of its wording.
  const Case cases[] = {
      {"crawl shop2.test with 40 threads",
       NlIntent::kSetCrawlUrl,
       {"--url-to-begin-crawl shop2.test", "--concurrent-requests 2"},
       {{"concurrent_requests", std::uint64_t{2}}, {"url", std::string("shop2.test")}},
       false,
       std::string(kAllowPrimaryWithSecondarySlots)},
      {"crawl shop.test with 49 threads",
       NlIntent::kSetCrawlUrl,
       {"--url-to-begin-crawl shop.test", "--concurrent-requests 49"},
       {{"concurrent_requests", std::uint64_t{49}}, {"url", std::string("shop.test")}},
       false,
       std::string(kAllowPrimaryWithSecondarySlots)},
      {"crawl the whole site",
       NlIntent::kSetCrawlUrl,
       {placeholder},
       {{"url", std::string(kPlaceholderStartUrl)}},
       true},
      // The scheme pattern is case-sensitive: an upper-case scheme leaves the bare domain.
      {"Scan HTTPS://Shop.test/Path entire",
       NlIntent::kSetCrawlUrl,
       {"--url-to-begin-crawl Shop.test/Path"},
       {{"url", std::string("Shop.test/Path")}},
       true},
      {"export as csv",
       NlIntent::kSetOutputFormat,
       {"--output-type csv"},
       {{"output_type", std::string("csv")}},
       false,
       std::string(kAllowPrimaryWithSecondarySlots)},
      {"output as jsonl",
       NlIntent::kSetOutputFormat,
       {"--output-type json"},
       {{"output_type", std::string("json")}},
       false},
      {"give me the jsonl summary",
       NlIntent::kSetOutputFormat,
       {"--output-type jsonl-summary"},
       {{"output_type", std::string("jsonl-summary")}},
       false},
      {"put it in a spreadsheet",
       NlIntent::kSetOutputFormat,
       {"--output-type csv"},
       {{"output_type", std::string("csv")}},
       false},
      // "output" is a format cue of the decision, so it picks the output format; but
      // "generate" holds the performance cue "rate", so the request names two intents that
      // must be split.
      {"generate output file",
       NlIntent::kUnknown,
       {},
       {{"raw_input", std::string("generate output file")}},
       true,
       std::string(kRequireDisambiguation)},
      {"save report in topic cluster format",
       NlIntent::kSetOutputFormat,
       {"--output-type topic-cluster"},
       {{"output_type", std::string("topic-cluster")}},
       false,
       std::string(kAllowPrimaryWithSecondarySlots)},
      {"save report",
       NlIntent::kExportResults,
       {"--generate-output"},
       {{"action", std::string("generate_output")}},
       true},
      {"make it faster",
       NlIntent::kSetPerformance,
       {"--concurrent-requests 20"},
       {{"concurrent_requests", std::uint64_t{20}}, {"unit", nullptr}},
       false},
      {"set rate to 50%",
       NlIntent::kSetPerformance,
       {"--rate-limit 50"},
       {{"rate_limit", std::uint64_t{50}}, {"unit", nullptr}},
       false},
      {"wait 2 seconds between requests, go slow",
       NlIntent::kSetPerformance,
       {"--rate-limit 2"},
       {{"rate_limit", std::uint64_t{2}}, {"unit", std::string("seconds")}},
       false},
      {"use 8 threads",
       NlIntent::kSetPerformance,
       {"--concurrent-requests 8"},
       {{"concurrent_requests", std::uint64_t{8}}, {"unit", nullptr}},
       false},
      {"switch to gemini-1.5-pro",
       NlIntent::kSetAiModel,
       {"--use-gemini-analyzer", "--gemini-model gemini-1"},
       {{"model", std::string("gemini-1")}, {"provider", std::string("gemini")}},
       true},
      {"use gpt 4o",
       NlIntent::kSetAiModel,
       {"--use-openai-analyzer", "--openai-model gpt-4o"},
       {{"model", std::string("gpt-4o")}, {"provider", std::string("openai")}},
       true},
      {"pick the deepseek model",
       NlIntent::kSetAiModel,
       {"--use-deepseek-analyzer", "--deepseek-model deepseek-flash"},
       {{"model", std::string("deepseek-flash")}, {"provider", std::string("deepseek")}},
       true},
      {"use google model",
       NlIntent::kSetAiModel,
       {"--use-gemini-analyzer", "--gemini-model gemini-3.5-flash-lite"},
       {{"model", std::string("gemini-3.5-flash-lite")}, {"provider", std::string("gemini")}},
       true},
      {"stop external links and use spa",
       NlIntent::kSetSafetyFlags,
       {"--disable-external-links", "--spa"},
       {{"disable_external_links", true}, {"spa", true}},
       false},
      {"stay outside my site? no",
       NlIntent::kSetSafetyFlags,
       {"--disable-external-links"},
       {{"disable_external_links", true}},
       false},
      // The safety override turns a metrics question into a safety request, and the two
      // intents together must be split.
      {"don't follow external links, how many pages",
       NlIntent::kUnknown,
       {},
       {{"raw_input", std::string("don't follow external links, how many pages")}},
       true,
       std::string(kRequireDisambiguation)},
      {"crawl shop.test and export as csv",
       NlIntent::kUnknown,
       {},
       {{"raw_input", std::string("crawl shop.test and export as csv")}},
       true,
       std::string(kRequireDisambiguation)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prompt);
    AnchorEmbeddingCache cache;
    // The cache is required by the signature but plays no part here, since there is no model to
    // fill it from.
    const NlCommandResult result = interpret_nl_command(c.prompt, no_model, cache);
    EXPECT_EQ(result.intent, c.intent);
    EXPECT_EQ(result.suggested_cli_args, c.args);
    EXPECT_EQ(result.extracted, c.extracted);
    EXPECT_EQ(result.requires_confirmation, c.confirm);
    // A decision by cue words carries no similarity score, so the confidence stays at zero and no
    // anchor is named, however clear the wording is.
    EXPECT_EQ(result.confidence, 0.0F);
    EXPECT_EQ(result.best_anchor, std::nullopt);
    // This has to be an assertion that stops the test: the next check dereferences the conflict
    // whenever the row names a strategy. A mismatch therefore also keeps the later rows from
    // running.
    ASSERT_EQ(result.conflict.has_value(), c.strategy.has_value());
    if (c.strategy) {
      EXPECT_EQ(result.conflict->strategy, *c.strategy);
    }
    // A reason is expected for the refused and split requests too, not just for those that yield
    // arguments.
    EXPECT_FALSE(result.rationale.empty());
  }
}

TEST(InterpretNlCommand, DisambiguationListsTheDisplayNamesInCodeOrder) {
  AnchorEmbeddingCache cache;
  const NlCommandResult result =
      interpret_nl_command("don't follow external links, how many pages", no_model, cache);
  // Stops the test before the entry below is indexed if the rationale has another length.
  ASSERT_EQ(result.rationale.size(), 2u);
  // The rationale spells the intents in their display form, such as SetSafetyFlags, whereas the
  // JSON of a conflict uses the form set_safety_flags.
  EXPECT_EQ(result.rationale[0], "Detected multiple intents: [SetSafetyFlags, QueryMetrics]");
  EXPECT_EQ(result.conflict->detected_intents,
            (std::vector<NlIntent>{NlIntent::kSetSafetyFlags, NlIntent::kQueryMetrics}));
  EXPECT_TRUE(result.conflict->requires_disambiguation);
}

// Calls the confirmation rule directly with an intent, a prompt and extracted values. Exports and
// model changes need confirmation even with an empty prompt and no values, a performance change
// does not even with "all pages", and a crawl depends on its wording or its thread count.
TEST(RequiresFullSiteConfirmation, ByIntentWordsAndThreadCount) {
  EXPECT_TRUE(requires_full_site_confirmation(NlIntent::kExportResults, "", {}));
  EXPECT_TRUE(requires_full_site_confirmation(NlIntent::kSetAiModel, "", {}));
  EXPECT_FALSE(requires_full_site_confirmation(NlIntent::kSetPerformance, "all pages", {}));
  for (const char* words : {"crawl full", "entire thing", "the whole site", "all pages"}) {
    EXPECT_TRUE(requires_full_site_confirmation(NlIntent::kSetCrawlUrl, words, {})) << words;
  }
  // "whole" is not enough by itself; the phrase "the whole site" in the loop above is.
  EXPECT_FALSE(requires_full_site_confirmation(NlIntent::kSetCrawlUrl, "whole", {}));
  // The prompt is just "crawl", which holds none of the scope words, so the outcome depends on the
  // value alone.
  const auto with_threads = [](ExtractedValue value) {
    return requires_full_site_confirmation(NlIntent::kSetCrawlUrl, "crawl",
                                           {{"concurrent_requests", value}});
  };
  EXPECT_TRUE(with_threads(std::uint64_t{50}));
  EXPECT_FALSE(with_threads(std::uint64_t{49}));
  // A thread count held as text does not count towards the limit, even when it reads 50.
  EXPECT_FALSE(with_threads(std::string("50")));
}

// A stand-in embedder: each anchor is its own axis; prompts are given vectors with a chosen
// similarity to one anchor (the rest of their length on an extra axis).
class StandInModel {
 public:
  // One axis for each of the 21 anchors plus a spare one. This has to grow with the anchor table:
  // with 22 anchors the last one would share the spare axis, and with more the constructor would
  // write past the end of its vectors.
  static constexpr std::size_t kAxes = 22;

  // Gives the anchors unit vectors at right angles to each other, so an anchor has similarity 1
  // with itself and 0 with the others. A test can then tell exactly which anchor a prompt will
  // match.
  StandInModel() {
    const auto anchors = intent_anchors();
    for (std::size_t i = 0; i < anchors.size(); ++i) {
      std::vector<float> axis(kAxes, 0.0F);
      axis[i] = 1.0F;
      vectors_[std::string(anchors[i].text)] = axis;
    }
  }

  // `prompt` gets similarity `score` with anchor row `row` (0-based).
  void place(const std::string& prompt, std::size_t row, float score) {
    std::vector<float> vector(kAxes, 0.0F);
    vector[row] = score;
    // Fills up the length to 1, so the cosine with the chosen anchor is the score itself. A score
    // of 0.6 gives 0.6 on the anchor's axis and 0.8 on the spare one, and 0.36 + 0.64 = 1. The
    // score must lie between -1 and 1, or the root is not a number, and the row must not be the
    // spare axis, which this line overwrites.
    vector[kAxes - 1] = std::sqrt(1.0F - score * score);
    vectors_[prompt] = vector;
  }
  // Stores the vector as given, without scaling it, so a test can supply a zero vector or one that
  // is longer than 1.
  void set(const std::string& text, std::vector<float> vector) { vectors_[text] = vector; }
  // Removing the entry makes the lookup in the embedder miss, which it reports as a failed
  // embedding. It also works on an anchor's text, because the constructor has put the anchors in
  // the same map.
  void fail_on(const std::string& text) { vectors_.erase(text); }

  // Returns the function that the interpreter calls to obtain a model. Both lambdas hold a pointer
  // to this object, so it has to outlive the source and any embedder made from it. Obtaining an
  // embedder counts as one load, and each text passed to it counts as one embedding, including
  // those that fail.
  EmbedderSource source() {
    return [this]() -> std::optional<TextEmbedder> {
      ++loads;
      return TextEmbedder([this](std::string_view text) -> std::optional<std::vector<float>> {
        ++embeddings;
        const auto found = vectors_.find(std::string(text));
        // The lookup is by exact text, so a prompt has to be placed or set in the same spelling
        // that is later embedded.
        if (found == vectors_.end()) return std::nullopt;
        return found->second;
      });
    };
  }

  // The counters are atomic because the concurrency test below raises them from eight threads at
  // once.
  std::atomic<int> loads = 0;
  std::atomic<int> embeddings = 0;

 private:
  // Not guarded by a lock: the embedder only reads it, so place, set and fail_on have to be
  // finished before threads start using the model.
  std::map<std::string, std::vector<float>> vectors_;
};

// The scores close in on the two limits. High begins above 0.75 and no later than 0.85, and a
// match is accepted from somewhere above 0.65 and no later than 0.70.
TEST(InterpretNlCommandSemantic, BandsAndTheAcceptanceFloor) {
  struct Case {
    float score;
    NlIntent intent;
    ConfidenceBand band;
  };
  // Row 14 (0-based) is "stay on this site only".
  for (const Case& c : {Case{0.95F, NlIntent::kSetSafetyFlags, ConfidenceBand::kHigh},
                        Case{0.85F, NlIntent::kSetSafetyFlags, ConfidenceBand::kHigh},
                        Case{0.75F, NlIntent::kSetSafetyFlags, ConfidenceBand::kMedium},
                        Case{0.70F, NlIntent::kSetSafetyFlags, ConfidenceBand::kMedium},
                        Case{0.65F, NlIntent::kUnknown, ConfidenceBand::kLow}}) {
    SCOPED_TRACE(c.score);
    StandInModel model;
    // The prompt holds no cue word, otherwise it would be decided before the model is asked and
    // the score would have no effect.
    model.place("keep to my own domain", 14, c.score);
    AnchorEmbeddingCache cache;
    const NlCommandResult result =
        interpret_nl_command("keep to my own domain", model.source(), cache);
    EXPECT_EQ(result.intent, c.intent);
    EXPECT_EQ(result.confidence_band, c.band);
    if (c.intent == NlIntent::kUnknown) {
      // A match below the floor leaves no trace: the result shows neither the 0.65 nor the anchor
      // that came closest, and reads just like a request decided without a model.
      EXPECT_EQ(result.confidence, 0.0F);
      EXPECT_EQ(result.best_anchor, std::nullopt);
      EXPECT_EQ(result.rationale,
                std::vector<std::string>{"No strong lexical or semantic mapping found"});
    } else {
      // The score is recomputed as a cosine of float vectors, so it may differ from the placed one
      // by rounding.
      EXPECT_NEAR(result.confidence, c.score, 1e-6);
      EXPECT_EQ(result.best_anchor, "stay on this site only");
      // An accepted match also yields arguments, as a decision by cue words does.
      EXPECT_EQ(result.suggested_cli_args, std::vector<std::string>{"--disable-external-links"});
    }
  }
}

// The anchor prompts typed as requests, with a model at hand that would match each to itself:
// those that hold cue words are decided by them, with no confidence and no anchor, and never
// load the model; only the two without cue words are matched by meaning.
TEST(InterpretNlCommandSemantic, AnAnchorWithCueWordsIsACueWordDecision) {
  // The views point at string literals, which last for the whole program, so the set holds no
  // dangling text.
  const std::set<std::string_view> without_cues = {"stay on this site only",
                                                   "write report to json"};
  for (const IntentAnchor& anchor : intent_anchors()) {
    SCOPED_TRACE(anchor.text);
    StandInModel model;
    AnchorEmbeddingCache cache;
    // Builds a second spelling with outer whitespace, tabs for spaces and upper-case letters.
    // "crawl a website" becomes two tabs, CRAWL, tab, A, tab, WEBSITE, tab. Cue words have to be
    // found in it just the same.
    std::string shouted = "  " + std::string(anchor.text) + " ";
    std::transform(shouted.begin(), shouted.end(), shouted.begin(),
                   [](char c) { return c == ' ' ? '\t' : static_cast<char>(std::toupper(c)); });
    if (without_cues.contains(anchor.text)) {
      const NlCommandResult result = interpret_nl_command(anchor.text, model.source(), cache);
      EXPECT_EQ(result.intent, anchor.intent);
      EXPECT_EQ(result.best_anchor, anchor.text);
      EXPECT_EQ(result.confidence_band, ConfidenceBand::kHigh);
      // Skips the check on loads at the end of the loop, since a match by meaning does load the
      // model.
      continue;
    }
    for (const std::string& prompt : {std::string(anchor.text), shouted}) {
      const NlCommandResult result = interpret_nl_command(prompt, model.source(), cache);
      EXPECT_EQ(result.confidence, 0.0F) << prompt;
      EXPECT_EQ(result.confidence_band, ConfidenceBand::kLow) << prompt;
      EXPECT_EQ(result.best_anchor, std::nullopt) << prompt;
    }
    // Covers both spellings together, as they share one model. A single load would mean that cue
    // words were not tried first.
    EXPECT_EQ(model.loads, 0);
  }
}

// The first prompt lies exactly between rows 0 and 12. Its similarity with each is 1/sqrt(2),
// about 0.707, which is just over the acceptance floor, so the tie decides the outcome. Row 0 wins
// as long as a later anchor has to score strictly higher to replace the best one so far.
TEST(InterpretNlCommandSemantic, TiesKeepTheEarlierAnchorAndZeroVectorsScoreNothing) {
  StandInModel model;
  std::vector<float> between(StandInModel::kAxes, 0.0F);
  between[0] = 1.0F;   // "crawl a website"
  between[12] = 1.0F;  // "disable external links"
  model.set("somewhere between", between);
  // A zero vector has length 0, so a plain cosine would divide zero by zero. The prompt has to end
  // as unknown rather than match some anchor by accident.
  model.set("nothing at all", std::vector<float>(StandInModel::kAxes, 0.0F));
  AnchorEmbeddingCache cache;
  const NlCommandResult tie = interpret_nl_command("somewhere between", model.source(), cache);
  EXPECT_EQ(tie.intent, NlIntent::kSetCrawlUrl);
  EXPECT_EQ(tie.best_anchor, "crawl a website");
  EXPECT_EQ(tie.confidence_band, ConfidenceBand::kMedium);  // 1/sqrt(2)
  const NlCommandResult zero = interpret_nl_command("nothing at all", model.source(), cache);
  EXPECT_EQ(zero.intent, NlIntent::kUnknown);
}

TEST(InterpretNlCommandSemantic, AnchorsAreEmbeddedOnceAndCueWordsNeverLoadTheModel) {
  StandInModel model;
  model.place("keep to my own domain", 14, 0.9F);
  // The three calls share this cache on purpose, since the counts below show what it keeps from
  // one call to the next.
  AnchorEmbeddingCache cache;

  // Decided by cue words, so it neither obtains the model nor fills the cache. The counts after
  // the next call therefore start from zero.
  interpret_nl_command("export results", model.source(), cache);
  EXPECT_EQ(model.loads, 0);

  interpret_nl_command("keep to my own domain", model.source(), cache);
  EXPECT_EQ(model.loads, 1);
  EXPECT_EQ(model.embeddings, 22);  // the prompt and the 21 anchors
  interpret_nl_command("keep to my own domain", model.source(), cache);
  EXPECT_EQ(model.loads, 2);        // the model is obtained per call...
  EXPECT_EQ(model.embeddings, 23);  // ...but only the prompt is embedded again
}

// One missing anchor vector is enough to refuse the match, and nothing from the failed attempt may
// stay behind. The cache is shared by the two models so that the second one shows what the first
// has left in it.
TEST(InterpretNlCommandSemantic, AFailedAnchorLeavesTheCacheEmptyForALaterCall) {
  StandInModel broken;
  broken.place("keep to my own domain", 14, 0.9F);
  // The anchor that fails is not the one the prompt resembles. The result is still unknown, so the
  // anchors are used as a complete set or not at all.
  broken.fail_on("use gemini analyzer");
  AnchorEmbeddingCache cache;
  EXPECT_EQ(interpret_nl_command("keep to my own domain", broken.source(), cache).intent,
            NlIntent::kUnknown);
  // A failed prompt embedding is Unknown too.
  EXPECT_EQ(interpret_nl_command("unheard of", broken.source(), cache).intent, NlIntent::kUnknown);

  StandInModel good;
  good.place("keep to my own domain", 14, 0.9F);
  EXPECT_EQ(interpret_nl_command("keep to my own domain", good.source(), cache).intent,
            NlIntent::kSetSafetyFlags);
  // One prompt and all 21 anchors. A smaller count would mean that vectors from the broken model
  // had been kept.
  EXPECT_EQ(good.embeddings, 22);
}

TEST(InterpretNlCommandSemantic, ConcurrentFirstCallsEmbedTheAnchorsOnce) {
  StandInModel model;
  // Has to come before the threads start, because the map behind it has no lock.
  model.place("keep to my own domain", 14, 0.9F);
  AnchorEmbeddingCache cache;
  std::vector<std::thread> threads;
  constexpr int kThreads = 8;
  for (int i = 0; i < kThreads; ++i) {
    // The threads borrow the model and the cache by reference, so they have to be joined before
    // either goes out of scope.
    threads.emplace_back([&] {
      EXPECT_EQ(interpret_nl_command("keep to my own domain", model.source(), cache).intent,
                NlIntent::kSetSafetyFlags);
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Read after the joins, so the total is final: eight prompts and one set of 21 anchors make 29.
  // If two threads had each embedded the anchors, it would be at least 50.
  EXPECT_EQ(model.embeddings, kThreads + 21);
}

// Through a real (small, random) BERT encoder and the built-in tokenizer: an anchor's own text
// is its own best match with a similarity of about 1.
TEST(InterpretNlCommandSemantic, SmallModelMatchesAnAnchorTextToItself) {
  // The config passed to the generator and the one used to make the weights have to agree, or the
  // weights would not fit the model.
  const auto generator = testing::embedding_generator(
      testing::tiny_config(30522), testing::random_bert_weights(testing::tiny_config(30522), 5));
  // Both lambdas refer to the one generator, so it is built once and has to outlive the source.
  // Each request for a model just wraps it again.
  const EmbedderSource source = [&generator]() -> std::optional<TextEmbedder> {
    return TextEmbedder([&generator](std::string_view text) -> std::optional<std::vector<float>> {
      auto vector = generator.generate_embedding(text);
      // The embedder's type has no room for an error, so a failure of the generator is reduced to
      // an empty result.
      if (!vector) return std::nullopt;
      // Moves the vector out of the result instead of copying it; the result is not used again.
      return std::move(vector).value();
    });
  };
  AnchorEmbeddingCache cache;
  // Random weights carry no meaning, so similar wording would prove nothing here. The same text
  // gives the same vector, though, and its cosine with itself is 1. This anchor is also one of the
  // two without cue words, so the request does reach the encoder.
  const NlCommandResult result = interpret_nl_command("stay on this site only", source, cache);
  EXPECT_EQ(result.intent, NlIntent::kSetSafetyFlags);
  EXPECT_EQ(result.best_anchor, "stay on this site only");
  EXPECT_EQ(result.confidence_band, ConfidenceBand::kHigh);
  EXPECT_NEAR(result.confidence, 1.0F, 1e-4);
  EXPECT_EQ(result.suggested_cli_args, std::vector<std::string>{"--disable-external-links"});
  EXPECT_EQ(result.extracted, (ExtractedValues{{"disable_external_links", true}}));
}

}  // namespace
}  // namespace tarvelin::nl_commands
