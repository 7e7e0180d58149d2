/*
 * Lets a short follow-up question reuse the topics and page filter of the previous topic query.
 * The question is lower-cased and tested for follow-up wording, then the plan's gaps are filled
 * from the remembered query, and last the question's own "exclude", "only for" and page scope
 * wording overwrites what is there. That order matters, since the newest wording has to win over
 * remembered values. Each step that changes the plan adds its name to the returned list.
 */
#include "quarnel/questions/context_follow_up.h"

#include <optional>

#include "base/contains.h"
#include "base/regex_classes.h"
#include "base/unicode.h"
#include "quarnel/questions/cue_phrase.h"

namespace tarvelin::questions {
namespace {

// "now " counts only at the very start, the other cues anywhere. These are plain substring tests
// with no word boundaries.
bool is_follow_up(std::string_view lower) {
  return lower.substr(0, 4) == "now " || base::contains(lower, "same query") ||
         base::contains(lower, "same as before") || base::contains(lower, "same one") ||
         base::contains(lower, "also ");
}

// Singular and plural are both listed because a stop word must end at a word boundary: "page" does
// not match within "pages".
constexpr std::string_view kScopeStopWords[] = {"pages", "page", "urls", "url"};

// "exclude" or "only" in any case at `at`, with \b before it: none of their letters has a case
// fold outside ASCII.
bool cue_word_at(std::string_view lower, std::size_t at, std::string_view word) {
  if (lower.size() - at < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    // Setting bit 0x20 maps just the two cases of a letter onto its lower-case form; bytes of
    // multi-byte UTF-8 characters keep their top bit and cannot match.
    if ((lower[at + i] | 0x20) != word[i]) return false;
  }
  return !base::word_before(lower, at);
}

// Group 1 of the first match of "(?i)\b" `cue` "\s+([a-z0-9\-_\s]+?)"
// "(?:\s+(?:pages?|urls?)\b|[\?\.,!]|$)", trimmed, where `after_cue` gives the offset after
// the cue words (or none when they are not complete there). Read by scans (cue_phrase.h) in
// linear time.
template <typename AfterCue>
std::optional<std::string> cue_phrase(std::string_view lower, std::string_view cue,
                                      AfterCue after_cue) {
  // One scanner serves all cue positions, so its stored last scan is reused and repeated cue words
  // do not make the search quadratic.
  LazyPhrase phrase(lower, true, StopWordEnd(lower, true, kScopeStopWords));
  for (std::size_t at = 0; at < lower.size(); ++at) {
    if (!cue_word_at(lower, at, cue)) continue;
    const std::optional<std::size_t> start = after_cue(at + cue.size());
    if (!start) continue;
    if (const std::optional<PhraseSpan> group = phrase.at(*start)) {
      // In "exclude pricing pages" the cue ends at 7, and the group runs from 8 to 15, where a
      // blank and a stop word follow: "pricing".
      return std::string(
          base::trim_white_space(lower.substr(group->start, group->end - group->start)));
    }
  }
  return std::nullopt;
}

// "exclude <topic>"
std::optional<std::string> excluded_topic(std::string_view lower) {
  return cue_phrase(lower, "exclude", [](std::size_t at) { return std::optional(at); });
}

// "only for <topic>": "for" in any case after the blanks that follow "only".
std::optional<std::string> only_for_topic(std::string_view lower) {
  base::RegexSpaceRuns spaces(lower);
  return cue_phrase(lower, "only", [&](std::size_t at) -> std::optional<std::size_t> {
    const std::size_t word = spaces.end(at);
    if (word == at || lower.size() - word < 3) return std::nullopt;
    for (std::size_t i = 0; i < 3; ++i) {
      if ((lower[word + i] | 0x20) != "for"[i]) return std::nullopt;
    }
    // No boundary is checked after "for", because the phrase itself must begin with a blank: "only
    // fortune" gets this far but yields no topic.
    return word + 3;
  });
}

void inherit(std::optional<std::string>& field, const std::optional<std::string>& remembered,
             const char* name, std::vector<std::string>& applied) {
  // A value the plan already has is kept, and the name is recorded only when something was really
  // taken over.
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
  // Only a remembered topic query has anything to hand on; after any other metric the plan stays
  // as it is.
  if (last.metric != kTopicPages) return applied;

  const std::string_view metric = plan.metric;
  // A follow-up planned as a plain page count is turned into a topic query; a plan with any other
  // metric is left alone.
  if (metric == kPageCount) {
    plan.metric = kTopicPages;
    applied.emplace_back("inherited_metric_topic_pages");
  } else if (metric != kTopicPages) {
    return applied;
  }

  inherit(plan.topic_include, last.topic_include, "inherited_include_topic", applied);
  inherit(plan.topic_exclude, last.topic_exclude, "inherited_exclude_topic", applied);
  inherit(plan.page_filter, last.page_filter, "inherited_page_filter", applied);

  // If "careers" was just inherited and the question says "now exclude pricing pages", "pricing"
  // replaces it, and the list holds both the inherited and the applied name.
  if (auto topic = excluded_topic(lower)) {
    plan.topic_exclude = std::move(topic);
    applied.emplace_back("applied_follow_up_exclude_topic");
  }
  if (auto topic = only_for_topic(lower)) {
    plan.topic_include = std::move(topic);
    applied.emplace_back("applied_follow_up_include_topic");
  }

  std::optional<std::string> scope;
  // "blog" is tested first and wins when both words occur. "now only for blog pages" therefore
  // sets the included topic "blog" as well as the filter "%blog%".
  if (base::contains(lower, "blog")) {
    scope = "%blog%";
  } else if (base::contains(lower, "pricing")) {
    scope = "%pricing%";
  } else {
    // Gets the question as typed, not the lower-cased copy.
    scope = extract_path_scope(question);
  }
  if (scope) {
    plan.page_filter = std::move(scope);
    applied.emplace_back("applied_follow_up_page_scope");
  }
  return applied;
}

// Topics and filter are copied as they stand in the plan, so values it inherited can carry over to
// the next follow-up.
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

}  // namespace tarvelin::questions
