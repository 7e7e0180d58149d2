/*
 * Keeps the fixed prompt sentences that stand for the command intents and turns them into vectors
 * the first time a caller needs them. The interpreter asks the cache for these vectors only after
 * cue words have decided nothing, then scores its own prompt vector against them. One mutex guards
 * the stored vectors, and callers get copies, so no lock is held while they compare.
 */
#include "quarnel/nl_commands/intent_anchors.h"

#include <array>

namespace tarvelin::nl_commands {
namespace {

// The size is part of the type: a 22nd entry would not compile, while removing one would leave a
// value-initialised anchor with empty text at the end.
constexpr std::array<IntentAnchor, 21> kIntentAnchors{{
    {"crawl a website", NlIntent::kSetCrawlUrl},
    {"analyze a url", NlIntent::kSetCrawlUrl},
    {"start scanning this site", NlIntent::kSetCrawlUrl},
    {"save results as csv", NlIntent::kSetOutputFormat},
    {"output a sitemap file", NlIntent::kSetOutputFormat},
    {"give me a jsonl summary", NlIntent::kSetOutputFormat},
    {"make it faster with more threads", NlIntent::kSetPerformance},
    {"set concurrent requests", NlIntent::kSetPerformance},
    {"slow down with rate limit", NlIntent::kSetPerformance},
    {"use claude for analysis", NlIntent::kSetAiModel},
    {"switch model to gpt 4o", NlIntent::kSetAiModel},
    {"use gemini analyzer", NlIntent::kSetAiModel},
    {"disable external links", NlIntent::kSetSafetyFlags},
    {"turn on spa mode", NlIntent::kSetSafetyFlags},
    {"stay on this site only", NlIntent::kSetSafetyFlags},
    {"how many issues are on the about page", NlIntent::kQueryMetrics},
    {"show broken links", NlIntent::kQueryMetrics},
    {"average web vitals score", NlIntent::kQueryMetrics},
    {"export the crawl results", NlIntent::kExportResults},
    {"generate output file", NlIntent::kExportResults},
    {"write report to json", NlIntent::kExportResults},
}};

}  // namespace

std::span<const IntentAnchor> intent_anchors() noexcept { return kIntentAnchors; }

std::optional<std::vector<AnchorEmbedding>> AnchorEmbeddingCache::get_or_embed(
    const TextEmbedder& embed) {
  // Held across the calls to `embed` too, so an embedder must not call back into the same cache:
  // the mutex is not recursive.
  std::lock_guard lock(mutex_);
  // Once filled, `embed` is ignored, so one cache should serve one model; vectors of different
  // models are not comparable.
  if (!anchors_) {
    // Built aside, so that a failure or an exception halfway leaves anchors_ empty.
    std::vector<AnchorEmbedding> made;
    made.reserve(kIntentAnchors.size());
    for (const IntentAnchor& anchor : kIntentAnchors) {
      auto vector = embed(anchor.text);
      if (!vector) return std::nullopt;
      made.push_back({std::move(*vector), anchor.text, anchor.intent});
    }
    anchors_ = std::move(made);
  }
  return anchors_;
}

AnchorEmbeddingCache& AnchorEmbeddingCache::process_wide() {
  // A function-local static is initialised once even when several threads make the first call
  // together.
  static AnchorEmbeddingCache cache;
  return cache;
}

}  // namespace tarvelin::nl_commands
