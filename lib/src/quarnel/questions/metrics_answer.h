// The JSON objects of metrics questions: the answer around a computed value, its explain
// block, the failure object and the answer to a context-memory directive. Written with
// nlohmann's default object, whose members come out in ascending byte order of their keys.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "quarnel/questions/metrics_query_plan.h"
#include "quarnel/questions/nl_session_context.h"

namespace tarvelin::questions {

// What executing a plan produced.
struct MetricsResult {
  nlohmann::json value;
  // The retrieval record of the two topic metrics; null for every other metric.
  nlohmann::json retrieval;
  bool fallback_used = false;
};

// The answer of a metrics question: metric, query, sql, page_filter, filters, retrieval,
// value, context {enabled, applied}, and with `explain` the explain block.
nlohmann::json metrics_answer_json(const MetricsQueryPlan& plan, std::string_view question,
                                   const MetricsResult& result, bool memory_enabled,
                                   const std::vector<std::string>& applied, bool explain);

// "query_metrics" when the lower-cased question holds a metrics cue, else "unknown".
std::string_view detected_intent_name(std::string_view lower_question);

// {"error": true, "message": message, "query": question}.
nlohmann::json metrics_failure_json(std::string_view message, std::string_view question);

// The answer to a directive, with the session's new on/off state.
nlohmann::json context_control_json(std::string_view question, ContextDirective directive,
                                    bool memory_enabled);

}  // namespace tarvelin::questions
