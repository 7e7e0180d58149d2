/*
 * Scores a page text against a topic by combining a word share with the cosine of two embeddings.
 * The share is computed first and becomes the score whenever the vector path is off or cannot
 * finish. Otherwise the page vector comes from the caller's embedder and the topic vector from a
 * process-wide cache, which the embedder fills on a miss. The higher signal wins, with a capped
 * bonus when both reach their thresholds.
 */
#include "quarnel/questions/topic_match.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "base/env.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "quarnel/model/embedding_generator.h"
#include "quarnel/semantic/vector_storage.h"

namespace tarvelin::questions {
namespace {

constexpr std::string_view kVectorSwitch = "DISPATCHER_TOPIC_ENABLE_VECTOR";

// Topic vectors of every answer of the process, by topic key (trimmed, lower-cased). Only
// grows; its lock is held for a lookup or an insert, never while a model runs.
class TopicEmbeddingCache {
 public:
  std::optional<std::vector<float>> find(const std::string& key) {
    std::lock_guard lock(mutex_);
    const auto it = vectors_.find(key);
    if (it == vectors_.end()) return std::nullopt;
    return it->second;
  }
  void insert(const std::string& key, const std::vector<float>& vector) {
    std::lock_guard lock(mutex_);
    vectors_.insert_or_assign(key, vector);
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::vector<float>> vectors_;
};

// Keys name the topic but not the embedder that made the vector, so embedders used in one process
// must produce comparable vectors.
TopicEmbeddingCache& topic_embedding_cache() {
  static TopicEmbeddingCache cache;
  return cache;
}

// The size test must come first: with a shorter text the subtraction would wrap and substr would
// throw.
bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

TopicMatch fallback(float share) { return TopicMatch{share, false, true}; }

}  // namespace

struct InstalledModelEmbedder::State {
  bool tried = false;
  std::optional<model::EmbeddingGenerator> generator;
  std::string last_text;
  std::optional<std::vector<float>> last_vector;
};

InstalledModelEmbedder::InstalledModelEmbedder() : state_(std::make_unique<State>()) {}
InstalledModelEmbedder::~InstalledModelEmbedder() = default;

std::optional<std::vector<float>> InstalledModelEmbedder::embed(std::string_view text) {
  if (state_->last_vector && state_->last_text == text) return state_->last_vector;
  if (!state_->tried) {
    // Set before the load, so a failure also counts as the one attempt.
    state_->tried = true;
    auto generator = model::EmbeddingGenerator::from_installed_model();
    if (generator) state_->generator.emplace(std::move(generator).value());
  }
  if (!state_->generator) return std::nullopt;
  auto vector = state_->generator->generate_embedding(text);
  if (!vector) return std::nullopt;
  // Text and vector change together and only after success; a failed embedding leaves the previous
  // pair intact and usable.
  state_->last_text.assign(text);
  state_->last_vector = std::move(vector).value();
  return state_->last_vector;
}

std::string singularize(std::string_view word) {
  std::string lower = base::to_lower(base::trim_white_space(word));
  // A lone "s" returns here unchanged; longer runs such as "ss" are stripped to an empty string.
  if (lower.size() <= 1) return lower;
  std::string_view rest = lower;
  // The two endings are exclusive: "gases" loses "es" and stays "gas", because the single "s" loop
  // is not run afterwards. The two-byte "es" takes the other branch and becomes "e".
  if (rest.size() > 2 && ends_with(rest, "es")) {
    while (ends_with(rest, "es")) rest.remove_suffix(2);
  } else {
    while (ends_with(rest, "s")) rest.remove_suffix(1);
  }
  return std::string(rest);
}

bool topic_vectors_enabled() {
  const std::optional<std::string> value = base::env_get(kVectorSwitch);
  if (!value || !base::is_valid_utf8(*value)) return false;
  const std::string lower = base::to_lower(*value);
  return lower == "1" || lower == "on" || lower == "yes" || lower == "true";
}

TopicMatch topic_match_score(std::string_view text, std::string_view topic,
                             const TopicThresholds& thresholds, TopicEmbedder& embedder) {
  return topic_match_score(text, TopicWords(topic), thresholds, embedder);
}

TopicMatch topic_match_score(std::string_view text, const TopicWords& topic,
                             const TopicThresholds& thresholds, TopicEmbedder& embedder) {
  const float share = topic.share(text);

  if (!topic_vectors_enabled()) return TopicMatch{share, false, share <= 0.0f};

  // The page is embedded before the topic, so when topic vectors are already cached, an embedder
  // that remembers its last text can reuse the page vector for the next topic.
  const std::optional<std::vector<float>> page = embedder.embed(text);
  if (!page) return fallback(share);
  const std::string& key = topic.key();
  if (key.empty()) return fallback(share);
  std::optional<std::vector<float>> topic_vector = topic_embedding_cache().find(key);
  if (!topic_vector) {
    topic_vector = embedder.embed(key);
    if (!topic_vector) return fallback(share);
    topic_embedding_cache().insert(key, *topic_vector);
  }

  // Squared norms at or below the float epsilon count as no direction at all.
  const float cosine = semantic::cosine_similarity(*page, *topic_vector, FLT_EPSILON);
  float score = std::max(share, cosine);
  // With the default thresholds, share 0.60 and cosine 0.70 give 0.70 + 0.08 = 0.78, while share
  // 0.40 and cosine 0.90 stay at 0.90 without a bonus. The cap keeps 0.95 from rising to 1.03.
  if (share >= thresholds.match_threshold && cosine >= thresholds.vector_threshold) {
    score = std::min(score + thresholds.rerank_bonus, 1.0f);
  }
  return TopicMatch{score, true, false};
}

}  // namespace tarvelin::questions
