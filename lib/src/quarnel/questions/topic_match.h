// Scoring a stored page against a topic of a metrics question: the share of topic words found
// in the page's text, raised by the cosine of sentence embeddings when vector matching is
// switched on, with a small bonus when both signals agree.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/questions/topic_words.h"

namespace tarvelin::questions {

struct TopicThresholds {
  float match_threshold = 0.55f;
  float vector_threshold = 0.60f;
  float rerank_bonus = 0.08f;
};

struct TopicMatch {
  float score = 0;
  bool vector_used = false;       // the embedding path completed
  bool lexical_fallback = false;  // the embedding path failed, or it is off and the share is 0
};

// Where the vector path gets its embeddings from. One embedder serves one answer: it may keep
// what it loaded or computed for the texts of that answer.
class TopicEmbedder {
 public:
  virtual ~TopicEmbedder() = default;
  // The embedding of `text`, or nullopt when none can be made.
  virtual std::optional<std::vector<float>> embed(std::string_view text) = 0;
};

// The installed sentence model, loaded on the first embedding it is asked for and kept for
// the embedder's life (a failed load is not retried). It also keeps the vector of the last
// text it embedded, since one page text is scored against two topics in a row.
class InstalledModelEmbedder final : public TopicEmbedder {
 public:
  InstalledModelEmbedder();
  ~InstalledModelEmbedder() override;
  std::optional<std::vector<float>> embed(std::string_view text) override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The word lower-cased and trimmed, with a plural ending taken off: every trailing "es" of a
// word longer than 2 bytes ("classes" -> "class", "pages" -> "pag"), else every trailing "s".
std::string singularize(std::string_view word);

// Whether DISPATCHER_TOPIC_ENABLE_VECTOR switches vector matching on ("1", "on", "yes" or
// "true" in any case, nothing trimmed); read on every call.
bool topic_vectors_enabled();

// Scores the page `text` (the caller passes the lower-cased URL and title) against `topic`.
// Never fails: whatever the vector path cannot do shows in `lexical_fallback`.
TopicMatch topic_match_score(std::string_view text, std::string_view topic,
                             const TopicThresholds& thresholds, TopicEmbedder& embedder);
// The same with the topic's words prepared once, for scoring many pages against one topic.
TopicMatch topic_match_score(std::string_view text, const TopicWords& topic,
                             const TopicThresholds& thresholds, TopicEmbedder& embedder);

}  // namespace tarvelin::questions
