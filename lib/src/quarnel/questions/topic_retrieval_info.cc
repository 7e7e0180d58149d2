/*
 * Condenses the flags gathered while matching topics into one record, then renders that record as
 * JSON for the answer.
 */
#include "quarnel/questions/topic_retrieval_info.h"

#include <cmath>

#include <nlohmann/json.hpp>

namespace tarvelin::questions {
namespace {

nlohmann::json widened(float value) {
  if (!std::isfinite(value)) return nullptr;
  return static_cast<double>(value);
}

}  // namespace

TopicRetrievalInfo make_topic_retrieval_info(const TopicThresholds& thresholds,
                                             const TopicScanFlags& flags, const char* idle_reason) {
  TopicRetrievalInfo info;
  info.thresholds = thresholds;
  info.fallback_used = flags.lexical_fallback;
  // Tested first, so one page that fell back decides the reason even if others used vectors.
  // `idle_reason` is read only when neither flag is set, and must not be null then.
  if (flags.lexical_fallback) {
    info.fallback_reason = "vector_unavailable_or_sparse_using_lexical_fallback";
  } else if (!flags.vector_used) {
    info.fallback_reason = idle_reason;
  }
  return info;
}

nlohmann::json topic_retrieval_info_json(const TopicRetrievalInfo& info) {
  nlohmann::json json = nlohmann::json::object();
  json["strategy"] = TopicRetrievalInfo::kStrategy;
  json["match_threshold"] = widened(info.thresholds.match_threshold);
  json["vector_threshold"] = widened(info.thresholds.vector_threshold);
  json["rerank_bonus"] = widened(info.thresholds.rerank_bonus);
  json["fallback_used"] = info.fallback_used;
  // Both branches are wrapped as JSON because the conditional needs a common type; the key is
  // present even without a reason.
  json["fallback_reason"] =
      info.fallback_reason ? nlohmann::json(*info.fallback_reason) : nlohmann::json(nullptr);
  return json;
}

}  // namespace tarvelin::questions
