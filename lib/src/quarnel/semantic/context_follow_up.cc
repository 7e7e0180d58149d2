/*
 * Completes the plan of a follow-up question from the query remembered before it. A chain of early
 * returns leaves the plan untouched unless memory is on, the wording refers back and both metrics
 * suit; then empty fields are inherited, and last the cues in the question itself overwrite what
 * is there. The returned names record each change in the order it was made. remembered_query()
 * makes the record that a later question can build on.
 */
#include "quarnel/semantic/context_follow_up.h"

#include <optional>

#include "base/contains.h"
#include "base/regex.h"
#include "base/unicode.h"

namespace tarvelin::semantic {
namespace {

// Expects lower-cased text. "now " counts only at the very start, the other cues anywhere.
bool is_follow_up(std::string_view lower) {
  return lower.substr(0, 4) == "now " || base::contains(lower, "same query") ||
         base::contains(lower, "same as before") || base::contains(lower, "same one") ||
         base::contains(lower, "also ");
}

// Group 1 of the pattern's first match, trimmed.
std::optional<std::string> cue_phrase(const base::Regex& pattern, std::string_view lower) {
  const auto captures = pattern.captures(lower);
  if (!captures) return std::nullopt;
  const auto group = captures->group(1);
  if (!group) return std::nullopt;
  return std::string(base::trim_white_space(group->text));
}

// A value the plan already has wins, and `name` is recorded only when a remembered value was
// really taken over.
void inherit(std::optional<std::string>& field, const std::optional<std::string>& remembered,
             const char* name, std::vector<std::string>& applied) {
  if (field || !remembered) return;
  field = remembered;
  applied.emplace_back(name);
}

}  // namespace

std::vector<std::string> apply_follow_up(MetricsQueryPlan& plan, const NlSessionContext& context,
                                         std::string_view question) {
  std::vector<std::string> applied;
  if (!context.memory_enabled || !context.last_query) return applied;
  const std::string lower = base::to_lower(question);
  if (!is_follow_up(lower)) return applied;
  const RememberedQuery& last = *context.last_query;
  if (last.metric != kTopicPages) return applied;

  const std::string_view metric = plan.metric;
  // A plain page count becomes a topic query, since the remembered topics would otherwise not fit
  // it; any other metric ends the follow-up here.
  if (metric == kPageCount) {
    plan.metric = kTopicPages;
    applied.emplace_back("inherited_metric_topic_pages");
  } else if (metric != kTopicPages) {
    return applied;
  }

  // Inheritance comes before the cues below: the other way round, a field set by a cue would look
  // like the plan's own value.
  inherit(plan.topic_include, last.topic_include, "inherited_include_topic", applied);
  inherit(plan.topic_exclude, last.topic_exclude, "inherited_exclude_topic", applied);
  inherit(plan.page_filter, last.page_filter, "inherited_page_filter", applied);

  // Compiled here, when a follow-up reaches them, as they serve only this rare path.
  static const base::Regex& exclude = base::Regex::builtin(
      R"((?i)\bexclude\s+([a-z0-9\-_\s]+?)(?:\s+(?:pages?|urls?)\b|[\?\.,!]|$))");
  static const base::Regex& only_for = base::Regex::builtin(
      R"((?i)\bonly\s+for\s+([a-z0-9\-_\s]+?)(?:\s+(?:pages?|urls?)\b|[\?\.,!]|$))");
  // With topic_exclude unset and "shoes" remembered, "now exclude red boots pages" first inherits
  // "shoes", then replaces it by "red boots", and both names are recorded.
  if (auto topic = cue_phrase(exclude, lower)) {
    plan.topic_exclude = std::move(topic);
    applied.emplace_back("applied_follow_up_exclude_topic");
  }
  if (auto topic = cue_phrase(only_for, lower)) {
    plan.topic_include = std::move(topic);
    applied.emplace_back("applied_follow_up_include_topic");
  }

  std::optional<std::string> scope;
  // The first hit decides, so a question with both words gets the blog scope. Without either, the
  // path is sought in the question as typed, not in its lower-cased form.
  if (base::contains(lower, "blog")) {
    scope = "%blog%";
  } else if (base::contains(lower, "pricing")) {
    scope = "%pricing%";
  } else {
    scope = extract_path_scope(question);
  }
  if (scope) {
    plan.page_filter = std::move(scope);
    applied.emplace_back("applied_follow_up_page_scope");
  }
  return applied;
}

// Taken from a plan that apply_follow_up has already completed, the record includes the inherited
// values, so a chain of follow-ups keeps them.
RememberedQuery remembered_query(const MetricsQueryPlan& plan, std::string_view question) {
  RememberedQuery query;
  query.min_ttfb_ms = plan.min_ttfb_ms;
  query.top_n = plan.top_n;
  query.metric = std::string(std::string_view(plan.metric));
  query.question = std::string(question);
  query.page_filter = plan.page_filter;
  query.crawl_domain = plan.crawl_domain;
  query.topic_include = plan.topic_include;
  query.topic_exclude = plan.topic_exclude;
  query.compare_topics = plan.compare_topics;
  return query;
}

}  // namespace tarvelin::semantic
