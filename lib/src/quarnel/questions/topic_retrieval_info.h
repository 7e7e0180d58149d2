// How the topics of one metrics answer were matched, as the answer reports it under
// "retrieval".
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "quarnel/questions/topic_match.h"

namespace tarvelin::questions {

struct TopicRetrievalInfo {
  static constexpr const char* kStrategy = "hybrid_lexical_vector";
  TopicThresholds thresholds;
  bool fallback_used = false;
  std::optional<std::string> fallback_reason;
};

// The flags of every topic_match_score call of one answer, ORed together.
struct TopicScanFlags {
  bool vector_used = false;
  bool lexical_fallback = false;

  void add(const TopicMatch& match) {
    vector_used = vector_used || match.vector_used;
    lexical_fallback = lexical_fallback || match.lexical_fallback;
  }
};

// The reason of a scan that found no page vector in the session: topics are matched against
// page-vector rows alone, which only a crawl with semantic analysis and the sentence model
// stores, so such a scan matches nothing whatever the question.
inline constexpr const char* kNoPageVectorsReason = "no_page_vectors";

// The record of a scan: a fallback anywhere names the lexical fallback; else vectors used give
// no reason; else `idle_reason` (the scan's own text for "no topic signal at all").
TopicRetrievalInfo make_topic_retrieval_info(const TopicThresholds& thresholds,
                                             const TopicScanFlags& flags, const char* idle_reason);

// The record as a JSON object; each threshold is widened to a double (null when not finite).
nlohmann::json topic_retrieval_info_json(const TopicRetrievalInfo& info);

}  // namespace tarvelin::questions
