/*
 * Reads a free-text request in two independent passes over the same lower-cased copy. The first
 * picks one primary intent, by cue words or, when none match, by similarity to the anchor prompts;
 * the second lists the intents that the words touch. Two or more listed intents end the call with
 * an Unknown result that asks for clarification, unless they form an allowed pair. Otherwise the
 * primary intent selects a filler that adds arguments, extracted values and rationale lines.
 * Confirmation and then the note are computed last, because they depend on what the filler wrote.
 */
#include "quarnel/nl_commands/nl_command_interpreter.h"

#include <algorithm>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "base/contains.h"
#include "base/unicode.h"
#include "quarnel/model/embedding_generator.h"
#include "quarnel/nl_commands/nl_value_extractors.h"
#include "quarnel/semantic/vector_storage.h"

namespace tarvelin::nl_commands {
namespace {

using base::contains;
using base::contains_any;

// The request with its lower-cased copy and the address found in it, computed once.
struct Prompt {
  // A view of the caller's text, which has to outlive the Prompt.
  std::string_view text;
  std::string lower;
  // Empty when no address was found; a found one counts as a crawl cue by itself.
  std::optional<std::string> url;
};

// The primary intent before conflicts are checked. The defaults are the "no match" answer, which
// semantic_decision returns as {}.
struct Decision {
  NlIntent intent = NlIntent::kUnknown;
  float confidence = 0.0F;
  std::optional<std::string> best_anchor;
};

// Needs both "external" and a stopping word, anywhere and in either order: "don't follow external
// pages" qualifies, "external pages" does not.
bool asks_to_stop_external_links(const std::string& lower) {
  return contains(lower, "external") && contains_any(lower, {"stop", "disable", "don't", "dont"});
}

// Wider than the format test in detected_intents: "output" alone can decide the format here but
// does not count there as a second intent.
bool has_format_cue(const std::string& lower) {
  return contains_any(lower, {"csv", "jsonl", "sitemap", "output", "format", "spreadsheet"});
}

// Cue sets that both the decision and the detected-intent list test.
bool has_metrics_cue(const std::string& lower) {
  return contains_any(lower, {"how many", "count", "average", "issues", "broken", "ttfb"});
}

bool has_export_cue(const std::string& lower) {
  return contains_any(lower, {"export", "generate output", "save report"});
}

bool has_ai_model_cue(const std::string& lower) {
  return contains_any(lower,
                      {"claude", "anthropic", "openai", "gpt", "gemini", "deepseek", "model"});
}

// The first matching rule wins, so the order of the tests ranks the intents; none means that
// meaning has to decide. "export as csv" has both an export and a format cue and becomes
// kSetOutputFormat, since the csv choice is the more specific request.
std::optional<NlIntent> lexical_decision(const Prompt& prompt) {
  const std::string& lower = prompt.lower;
  const bool crawl_cue = contains_any(lower, {"crawl", "scan", "analyze", "url"});
  if (has_metrics_cue(lower)) return NlIntent::kQueryMetrics;
  if (has_export_cue(lower)) {
    return has_format_cue(lower) ? NlIntent::kSetOutputFormat : NlIntent::kExportResults;
  }
  // Tested before the crawl cues, so that a prompt that also holds an address or "url" still reads
  // as a scope setting.
  if (contains_any(lower, {"spa", "external links", "external site", "external sites"}) ||
      asks_to_stop_external_links(lower) || contains(lower, "outside my site")) {
    return NlIntent::kSetSafetyFlags;
  }
  if (has_ai_model_cue(lower)) return NlIntent::kSetAiModel;
  // Ranks above performance: "crawl with 50 threads" is a crawl, and fill_crawl_url picks up the
  // thread count as a secondary value.
  if (prompt.url || crawl_cue) return NlIntent::kSetCrawlUrl;
  if (contains_any(lower, {"thread", "concurrent", "faster", "rate", "slow"})) {
    return NlIntent::kSetPerformance;
  }
  if (has_format_cue(lower)) return NlIntent::kSetOutputFormat;
  return std::nullopt;
}

// Anchors and prompts whose squared norm is within the float epsilon of zero match nothing.
float anchor_similarity(std::span<const float> a, std::span<const float> b) {
  return semantic::cosine_similarity(a, b, std::numeric_limits<float>::epsilon());
}

// The anchor most similar to the prompt, when it is similar enough. Any failure (no model, an
// embedding that cannot be made) is Unknown.
Decision semantic_decision(std::string_view prompt, const EmbedderSource& source,
                           AnchorEmbeddingCache& cache) {
  // The source is called only here, so a request settled by cue words never pays for loading a
  // model.
  const std::optional<TextEmbedder> embed = source();
  if (!embed) return {};
  const std::optional<std::vector<float>> prompt_vector = (*embed)(prompt);
  if (!prompt_vector) return {};
  const std::optional<std::vector<AnchorEmbedding>> anchors = cache.get_or_embed(*embed);
  // The emptiness test protects the front() call below.
  if (!anchors || anchors->empty()) return {};
  // Points into the local copy of the anchors, which lives until the return; the text is copied
  // into the Decision.
  const AnchorEmbedding* best = &anchors->front();
  float best_score = anchor_similarity(*prompt_vector, best->vector);
  for (const AnchorEmbedding& anchor : *anchors) {
    const float score = anchor_similarity(*prompt_vector, anchor.vector);
    // Strictly greater, so that the earlier anchor keeps a tie.
    if (score > best_score) {
      best_score = score;
      best = &anchor;
    }
  }
  // The negated form also rejects NaN. The floor equals the lower limit of the medium band, so an
  // accepted anchor is never in the low band: 0.78 passes as medium, 0.69 becomes Unknown.
  if (!(best_score >= 0.70F)) return {};
  return {best->intent, best_score, std::string(best->text)};
}

// Every intent the request names, by code, each once.
std::vector<NlIntent> detected_intents(const Prompt& prompt) {
  const std::string& lower = prompt.lower;
  std::vector<NlIntent> found;
  if (has_metrics_cue(lower)) found.push_back(NlIntent::kQueryMetrics);
  if (has_export_cue(lower)) found.push_back(NlIntent::kExportResults);
  if (contains_any(lower, {"crawl", "scan", "analyze"}) || prompt.url) {
    found.push_back(NlIntent::kSetCrawlUrl);
  }
  if (contains_any(lower, {"thread", "concurrent", "rate", "slow", "faster"})) {
    found.push_back(NlIntent::kSetPerformance);
  }
  if (contains_any(lower, {"csv", "jsonl", "sitemap", "format"})) {
    found.push_back(NlIntent::kSetOutputFormat);
  }
  if (has_ai_model_cue(lower)) found.push_back(NlIntent::kSetAiModel);
  if (contains_any(lower, {"spa", "external", "outside my site"})) {
    found.push_back(NlIntent::kSetSafetyFlags);
  }
  // The tests above push in cue order, while is_allowed_pair compares by position and NlConflict
  // promises code order.
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

// Takes the sorted list and accepts exactly two intents, each in its place; a third intent beside
// an allowed pair makes it a conflict again.
bool is_allowed_pair(const std::vector<NlIntent>& intents) {
  const auto is = [&intents](NlIntent a, NlIntent b) {
    return intents.size() == 2 && intents[0] == a && intents[1] == b;
  };
  return is(NlIntent::kSetCrawlUrl, NlIntent::kSetPerformance) ||
         is(NlIntent::kSetOutputFormat, NlIntent::kExportResults);
}

// Gives text such as "[SetCrawlUrl, ExportResults]" for the rationale of a conflict.
std::string intent_list_text(const std::vector<NlIntent>& intents) {
  std::string text = "[";
  for (std::size_t i = 0; i < intents.size(); ++i) {
    if (i != 0) text += ", ";
    text += format_nl_intent_name(intents[i]);
  }
  text += ']';
  return text;
}

// Without an address the placeholder is both suggested and recorded, so a host cannot tell from
// `extracted` alone that the user gave none.
void fill_crawl_url(const Prompt& prompt, NlCommandResult& result) {
  const std::string url = prompt.url.value_or(std::string(kPlaceholderStartUrl));
  result.suggested_cli_args.push_back("--url-to-begin-crawl " + url);
  result.extracted["url"] = url;
  result.rationale.emplace_back("Matched crawl/scan URL intent signals");
  // A number is looked for only beside a thread or concurrency word, so other figures in a crawl
  // request do not become a request count.
  if (contains_any(prompt.lower, {"thread", "concurrent"})) {
    if (const auto threads = extract_number(prompt.text)) {
      result.suggested_cli_args.push_back("--concurrent-requests " + std::to_string(*threads));
      // Stored as std::uint64_t, the alternative that requires_full_site_confirmation reads back
      // for its threshold of 50.
      result.extracted["concurrent_requests"] = std::uint64_t{*threads};
      result.rationale.emplace_back("Detected concurrent request override");
    }
  }
}

// Turns one number into either a rate limit or a concurrency. With no number it assumes 20 and no
// unit: "make it faster" gives "--concurrent-requests 20" and a null unit.
void fill_performance(const Prompt& prompt, NlCommandResult& result) {
  const PerformanceValue found =
      extract_performance_value(prompt.text).value_or(PerformanceValue{20, std::nullopt});
  const std::string value = std::to_string(found.value);
  // The cue "ms" in the next test is not a substring of "millisecond", so the unit is compared
  // separately.
  const bool millisecond_unit =
      found.unit && (*found.unit == "ms" || *found.unit == "msec" || *found.unit == "millisecond" ||
                     *found.unit == "milliseconds");
  if (contains_any(prompt.lower, {"rate", "slow", "ms"}) || millisecond_unit) {
    result.suggested_cli_args.push_back("--rate-limit " + value);
    result.extracted["rate_limit"] = std::uint64_t{found.value};
  } else {
    result.suggested_cli_args.push_back("--concurrent-requests " + value);
    result.extracted["concurrent_requests"] = std::uint64_t{found.value};
  }
  if (found.unit) {
    result.extracted["unit"] = *found.unit;
  } else {
    result.extracted["unit"] = nullptr;
  }
  result.rationale.push_back("Extracted numeric performance value '" + value +
                             "' with unit context");
}

// Tested in order, so a prompt naming several providers gets the first match; one that names none,
// such as "change the model", gets openai.
std::string provider_of(const std::string& lower) {
  if (contains_any(lower, {"anthropic", "claude"})) return "anthropic";
  if (contains_any(lower, {"gemini", "google"})) return "gemini";
  if (contains(lower, "deepseek")) return "deepseek";
  return "openai";
}

// Aliases in the text come first, then a model id found by pattern, then the provider's default.
std::string model_of(const std::string& lower, const std::string& provider) {
  // Has to precede the gpt4 test, because "gpt 4o" contains "gpt 4" and would otherwise become
  // gpt-4.
  if (contains_any(lower, {"gpt4o", "gpt 4o"})) return "gpt-4o";
  if (contains_any(lower, {"gpt4", "gpt 4"})) return "gpt-4";
  if (contains(lower, "haiku")) return "claude-3-5-haiku-20241022";
  if (contains(lower, "sonnet")) return "claude-3-5-sonnet-20241022";
  if (auto candidate = find_model_id_candidate(lower, model_id_pattern())) return *candidate;
  if (provider == "gemini") return "gemini-3.5-flash-lite";
  if (provider == "deepseek") return "deepseek-flash";
  if (provider == "anthropic") return "claude-haiku-4-5";
  return "gpt-5.6-luna";
}

// The provider name is spliced into both flags: "switch model to gpt 4o" gives
// "--use-openai-analyzer" and "--openai-model gpt-4o".
void fill_ai_model(const Prompt& prompt, NlCommandResult& result) {
  const std::string provider = provider_of(prompt.lower);
  const std::string model = model_of(prompt.lower, provider);
  result.suggested_cli_args.push_back("--use-" + provider + "-analyzer");
  result.suggested_cli_args.push_back("--" + provider + "-model " + model);
  result.extracted["provider"] = provider;
  result.extracted["model"] = model;
  result.rationale.push_back("Detected provider '" + provider + "'");
  result.rationale.emplace_back("Mapped model alias/version from prompt");
}

// The two tests are independent, so one prompt can set both flags.
void fill_safety_flags(const Prompt& prompt, NlCommandResult& result) {
  result.rationale.emplace_back("Matched safety/scope lexical guards");
  if (asks_to_stop_external_links(prompt.lower)) {
    result.suggested_cli_args.emplace_back("--disable-external-links");
    result.extracted["disable_external_links"] = true;
    result.rationale.emplace_back("Detected negation on external links");
  }
  if (contains(prompt.lower, "spa")) {
    result.suggested_cli_args.emplace_back("--spa");
    result.extracted["spa"] = true;
    result.rationale.emplace_back("Detected SPA mode request");
  }
  // Relies on the list being empty on entry. A request such as "stay on this site only" names
  // neither flag, and keeping the crawl on the site is then the reading.
  if (result.suggested_cli_args.empty()) {
    result.suggested_cli_args.emplace_back("--disable-external-links");
    result.extracted["disable_external_links"] = true;
  }
}

// The first match wins, and a prompt that names no listed format gets json.
std::string output_format_of(const std::string& lower) {
  if (contains(lower, "jsonl") && contains(lower, "summary")) return "jsonl-summary";
  if (contains(lower, "spreadsheet") || contains(lower, "csv")) return "csv";
  if (contains(lower, "sitemap")) return "sitemap";
  if (contains(lower, "broken")) return "broken-links";
  if (contains(lower, "cluster")) return "topic-cluster";
  return "json";
}

void fill_output_format(const Prompt& prompt, NlCommandResult& result) {
  const std::string format = output_format_of(prompt.lower);
  result.suggested_cli_args.push_back("--output-type " + format);
  result.extracted["output_type"] = format;
  result.rationale.push_back("Detected output format keyword mapping to '" + format + "'");
}

// Expects result.intent to be final and the lists still empty. Only the primary intent's filler
// runs; a secondary intent contributes just what that filler looks for.
void fill_slots(const Prompt& prompt, NlCommandResult& result) {
  switch (result.intent) {
    case NlIntent::kSetCrawlUrl:
      fill_crawl_url(prompt, result);
      break;
    case NlIntent::kSetPerformance:
      fill_performance(prompt, result);
      break;
    case NlIntent::kSetAiModel:
      fill_ai_model(prompt, result);
      break;
    case NlIntent::kSetSafetyFlags:
      fill_safety_flags(prompt, result);
      break;
    case NlIntent::kSetOutputFormat:
      fill_output_format(prompt, result);
      break;
    case NlIntent::kQueryMetrics:
      result.extracted["query"] = std::string(prompt.text);
      result.rationale.emplace_back("Matched metrics/question intent lexical cues");
      break;
    case NlIntent::kExportResults:
      result.suggested_cli_args.emplace_back("--generate-output");
      // The explicit std::string makes the variant hold text; under older variant rules a bare
      // literal could convert to bool.
      result.extracted["action"] = std::string("generate_output");
      result.rationale.emplace_back("Detected export/generate output request");
      break;
    case NlIntent::kUnknown:
      result.rationale.emplace_back("No strong lexical or semantic mapping found");
      break;
  }
  // Must follow the switch, since it reads the extracted request count, and precede the note,
  // which states the outcome and quotes the rationale.
  result.requires_confirmation =
      requires_full_site_confirmation(result.intent, prompt.lower, result.extracted);
  result.note = intent_explanation(result.intent, result.requires_confirmation, result.rationale);
}

}  // namespace

NlCommandResult interpret_nl_command(std::string_view prompt) {
  const EmbedderSource installed_model = []() -> std::optional<TextEmbedder> {
    auto generator = model::EmbeddingGenerator::from_installed_model();
    if (!generator) return std::nullopt;
    // The embedder owns the generator, which therefore lives through the prompt and anchor
    // embeddings. std::function needs a copyable target, so the generator type has to stay
    // copyable.
    return TextEmbedder([generator = std::move(generator).value()](
                            std::string_view text) -> std::optional<std::vector<float>> {
      auto vector = generator.generate_embedding(text);
      if (!vector) return std::nullopt;
      return std::move(vector).value();
    });
  };
  return interpret_nl_command(prompt, installed_model, AnchorEmbeddingCache::process_wide());
}

NlCommandResult interpret_nl_command(std::string_view text, const EmbedderSource& embedder,
                                     AnchorEmbeddingCache& anchors) {
  // Fields are initialised in declaration order; the address is taken from the original text, not
  // the lower-cased copy.
  const Prompt prompt{text, base::to_lower(text), extract_url(text)};

  Decision decision;
  if (const auto lexical = lexical_decision(prompt)) {
    decision.intent = *lexical;
  } else {
    try {
      decision = semantic_decision(prompt.text, embedder, anchors);
    } catch (const std::exception&) {
      // An embedding that runs out of memory or trips an internal fault is just no match.
      decision = Decision{};
    }
  }

  NlCommandResult result;
  result.confidence = decision.confidence;
  result.confidence_band = confidence_band_for(decision.confidence);
  result.best_anchor = std::move(decision.best_anchor);
  // Stopping external links outranks whatever the cue order decided.
  result.intent =
      asks_to_stop_external_links(prompt.lower) ? NlIntent::kSetSafetyFlags : decision.intent;

  const std::vector<NlIntent> intents = detected_intents(prompt);
  // A single detected intent is no conflict, even if it differs from the primary one.
  if (intents.size() >= 2) {
    if (!is_allowed_pair(intents)) {
      // The early return skips fill_slots, so a conflicting request suggests no arguments and
      // carries only its raw text for the host to show.
      result.intent = NlIntent::kUnknown;
      result.extracted["raw_input"] = std::string(prompt.text);
      result.requires_confirmation = true;
      result.note =
          "Multiple intents detected in one prompt. Please split into a single command or "
          "clarify which action to run first.";
      result.rationale = {"Detected multiple intents: " + intent_list_text(intents),
                          "Request requires user disambiguation before executing a command"};
      result.conflict = NlConflict{intents, std::string(kRequireDisambiguation), true};
      return result;
    }
    // Records the pair but goes on: "export as csv" keeps kSetOutputFormat and gets "--output-type
    // csv".
    result.conflict = NlConflict{intents, std::string(kAllowPrimaryWithSecondarySlots), false};
  }
  fill_slots(prompt, result);
  return result;
}

bool requires_full_site_confirmation(NlIntent intent, std::string_view lower_prompt,
                                     const ExtractedValues& extracted) {
  switch (intent) {
    case NlIntent::kExportResults:
    case NlIntent::kSetAiModel:
      return true;
    // For a crawl the wording is tested first, then the count: 50 needs confirmation, 49 does not.
    // The count has to be in `extracted` already.
    case NlIntent::kSetCrawlUrl: {
      if (contains_any(lower_prompt, {"full", "entire", "whole site", "all pages"})) return true;
      const auto threads = extracted.find("concurrent_requests");
      if (threads == extracted.end()) return false;
      const auto* count = std::get_if<std::uint64_t>(&threads->second);
      return count != nullptr && *count >= 50;
    }
    // Covers kSetPerformance as well, so the threshold of 50 does not apply to a pure performance
    // request.
    default:
      return false;
  }
}

}  // namespace tarvelin::nl_commands
