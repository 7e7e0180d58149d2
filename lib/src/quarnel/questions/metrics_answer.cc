/*
 * Turns a finished plan and its computed result into the JSON reply to a question, and builds the
 * replies for failures and context directives. Both metrics_answer_json and explain_json draw on
 * plan_slots, so a slot added there shows up in the filters and in the explain block alike. No
 * state is kept between calls, and the plan is reported as it stands, so follow-up changes must be
 * applied to it first.
 */
#include "quarnel/questions/metrics_answer.h"

#include <array>

#include "base/contains.h"
#include "base/unicode.h"
#include "quarnel/nl_commands/nl_intent.h"

namespace tarvelin::questions {
namespace {

nlohmann::json optional_json(const auto& value) {
  // Tests presence, not the value, so a stored 0 stays 0 and only an absent slot becomes null.
  if (!value) return nullptr;
  return *value;
}

nlohmann::json compare_topics_json(const MetricsQueryPlan& plan) {
  if (!plan.compare_topics) return nullptr;
  return nlohmann::json::array({plan.compare_topics->first, plan.compare_topics->second});
}

// The seven slots of a plan, each its value or null, in the order filters_applied lists them.
std::array<std::pair<const char*, nlohmann::json>, 7> plan_slots(const MetricsQueryPlan& plan) {
  return {{
      {"page_filter", optional_json(plan.page_filter)},
      {"crawl_domain", optional_json(plan.crawl_domain)},
      {"topic_include", optional_json(plan.topic_include)},
      {"topic_exclude", optional_json(plan.topic_exclude)},
      {"min_ttfb_ms", optional_json(plan.min_ttfb_ms)},
      {"top_n", optional_json(plan.top_n)},
      {"compare_topics", compare_topics_json(plan)},
  }};
}

nlohmann::json explain_json(const MetricsQueryPlan& plan, std::string_view question,
                            const MetricsResult& result) {
  nlohmann::json slots = nlohmann::json::object();
  nlohmann::json applied = nlohmann::json::array();
  for (auto& [name, value] : plan_slots(plan)) {
    // The null test must come before the move below, which leaves the value null. A default counts
    // as applied: a TTFB question without a number lists min_ttfb_ms, set to 1000.
    if (!value.is_null()) applied.push_back(name);
    slots[name] = std::move(value);
  }
  const std::string_view metric = plan.metric;
  nlohmann::json explain = nlohmann::json::object();
  // Judged from the question alone, so it can disagree with the plan: "list crawled pages" holds
  // no cue and gives "unknown", yet plans crawled_pages_list.
  explain["detected_intent"] = detected_intent_name(base::to_lower(question));
  explain["extracted_slots"] = std::move(slots);
  explain["chosen_query_plan"] = {{"metric", metric}, {"sql", plan.sql}};
  explain["filters_applied"] = std::move(applied);
  // Page count is the plan for questions without other cues, so even a plain "how many pages"
  // reports true.
  explain["fallback_path_used"] = metric == kPageCount || result.fallback_used;
  explain["retrieval"] = result.retrieval;
  return explain;
}

}  // namespace

std::string_view detected_intent_name(std::string_view lower_question) {
  static constexpr std::array<std::string_view, 9> kCues{
      "how many", "count", "average", "issues", "broken", "ttfb", "slowest", "compare", "trend"};
  for (std::string_view cue : kCues) {
    // Matches substrings, not whole words: "country" hits "count".
    if (base::contains(lower_question, cue))
      return nl_commands::nl_intent_name(nl_commands::NlIntent::kQueryMetrics);
  }
  return nl_commands::nl_intent_name(nl_commands::NlIntent::kUnknown);
}

nlohmann::json metrics_answer_json(const MetricsQueryPlan& plan, std::string_view question,
                                   const MetricsResult& result, bool memory_enabled,
                                   const std::vector<std::string>& applied, bool explain) {
  nlohmann::json filters = nlohmann::json::object();
  for (auto& [name, value] : plan_slots(plan)) {
    // The page filter has its own top-level key. The string_view makes this compare text, not
    // pointers.
    if (std::string_view(name) != "page_filter") filters[name] = std::move(value);
  }
  nlohmann::json answer = nlohmann::json::object();
  answer["metric"] = std::string_view(plan.metric);
  answer["query"] = question;
  answer["sql"] = plan.sql;
  answer["page_filter"] = optional_json(plan.page_filter);
  answer["filters"] = std::move(filters);
  answer["retrieval"] = result.retrieval;
  answer["value"] = result.value;
  // Without explain the key is absent, not null.
  if (explain) answer["explain"] = explain_json(plan, question, result);
  answer["context"] = {{"enabled", memory_enabled}, {"applied", applied}};
  return answer;
}

nlohmann::json metrics_failure_json(std::string_view message, std::string_view question) {
  return {{"error", true}, {"message", message}, {"query", question}};
}

nlohmann::json context_control_json(std::string_view question, ContextDirective directive,
                                    bool memory_enabled) {
  // The reset text is the default, so a new directive would get it unless given its own branch.
  const char* note = "Session context memory reset for this session.";
  if (directive == ContextDirective::kEnable) {
    note = "Session context memory enabled for this session.";
  } else if (directive == ContextDirective::kDisable) {
    note = "Session context memory disabled for this session.";
  }
  nlohmann::json answer = nlohmann::json::object();
  answer["metric"] = "context_control";
  answer["query"] = question;
  // No plan runs for a directive, so applied stays empty.
  answer["context"] = {{"enabled", memory_enabled},
                       {"directive", context_directive_name(directive)},
                       {"applied", nlohmann::json::array()}};
  answer["value"] = {{"ok", true}, {"note", note}};
  return answer;
}

}  // namespace tarvelin::questions
