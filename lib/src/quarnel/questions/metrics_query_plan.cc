#include "quarnel/questions/metrics_query_plan.h"

#include <span>
#include <string>

#include "base/contains.h"
#include "base/number.h"
#include "base/regex.h"
#include "base/regex_classes.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "quarnel/nl_commands/bare_domain.h"
#include "quarnel/nl_commands/nl_value_extractors.h"
#include "quarnel/questions/cue_phrase.h"
#include "quarnel/storage/site_findings.h"

namespace tarvelin::questions {
namespace {

using base::contains;
using base::contains_any;

constexpr std::string_view kPageFilterClause = " AND p.url LIKE ?2";

// "%text%": the text anywhere in a URL.
std::string anywhere_pattern(std::string_view text) {
  std::string pattern;
  pattern.reserve(text.size() + 2);
  pattern += '%';
  pattern += text;
  pattern += '%';
  return pattern;
}

// Step 1: the homepage, about and contact cues, else the question's own path scope.
std::optional<std::string> page_filter_of(std::string_view lower, std::string_view question) {
  if (contains_any(lower, {"homepage", "home page", "index"})) return "%/";
  if (contains(lower, "about page")) return "%about%";
  if (contains(lower, "contact page")) return "%contact%";
  return extract_path_scope(question);
}

std::optional<std::string> crawl_domain_of(std::string_view question) {
  if (const auto url = nl_commands::extract_url(question)) {
    if (auto host = normalize_host(*url)) return host;
  }
  if (const auto found = nl_commands::find_bare_domain(question, false))
    return normalize_host(*found);
  return std::nullopt;
}

// The topic patterns, read by scans (cue_phrase.h) in linear time: the exclude topic is
// "not\s+about\s+([a-z0-9\-_\s]+?)(?:\s+(?:with|where|that|on|in)\b|[\?\.,!]|$)", and the
// include topic the same after "about" alone, which also ends before a "not about", a "but not"
// or an "and not", so that "pages about pricing not about careers" and "pages about pricing but
// not about careers" include "pricing" and exclude "careers". An include topic that ends at
// "but not" or "and not" without an "about" after it takes the words after the "not" as the
// exclude topic: "pages about cloud but not potato" excludes "potato".
constexpr std::string_view kAbout = "about";
constexpr std::string_view kExcludeStopWords[] = {"with", "where", "that", "on", "in"};
constexpr std::string_view kIncludeStopWords[] = {"with", "where",     "that",    "on",
                                                  "in",   "not about", "but not", "and not"};
constexpr std::string_view kTopicJoiners[] = {"but", "and"};
constexpr std::string_view kNot = "not";

// Whether "not" and at least one blank come right before `at`.
bool follows_not(std::string_view lower, std::size_t at) {
  std::size_t blanks = at;
  while (blanks > 0) {
    const std::size_t start = base::previous_char_start(lower, blanks);
    std::size_t next;
    if (!base::is_regex_space(base::char_at(lower, start, next))) break;
    blanks = start;
  }
  return blanks < at && lower.substr(0, blanks).ends_with("not");
}

// The span of the topic after each "about" in turn that `wanted` accepts, from the first whose
// pattern (ending at one of `stop_words`) matches.
template <typename Wanted>
std::optional<PhraseSpan> about_phrase(std::string_view lower,
                                       std::span<const std::string_view> stop_words,
                                       Wanted wanted) {
  LazyPhrase phrase(lower, false, StopWordEnd(lower, false, stop_words));
  for (std::size_t at = lower.find(kAbout); at != std::string_view::npos;
       at = lower.find(kAbout, at + kAbout.size())) {
    if (!wanted(at)) continue;
    if (const std::optional<PhraseSpan> group = phrase.at(at + kAbout.size())) return group;
  }
  return std::nullopt;
}

std::optional<std::string> topic_of(std::string_view lower, std::optional<PhraseSpan> span) {
  if (!span) return std::nullopt;
  return clean_topic_phrase(
      base::trim_white_space(lower.substr(span->start, span->end - span->start)));
}

// The first "about <topic>" that is not part of a "not about <topic>".
std::optional<PhraseSpan> include_phrase_of(std::string_view lower) {
  return about_phrase(lower, kIncludeStopWords,
                      [&](std::size_t at) { return !follows_not(lower, at); });
}

// `word` after the blanks at `at`, as a whole word: the offset after it.
std::optional<std::size_t> word_after_blanks(std::string_view lower, std::size_t at,
                                             std::string_view word) {
  const std::size_t start = base::regex_space_end(lower, at);
  if (start == at || lower.substr(start, word.size()) != word ||
      base::word_at(lower, start + word.size())) {
    return std::nullopt;
  }
  return start + word.size();
}

// The topic after the "but not" or "and not" that ends the include topic, unless an "about"
// follows it (that "not about" is read as usual).
std::optional<std::string> negated_tail_topic_of(std::string_view lower,
                                                 std::optional<PhraseSpan> include) {
  if (!include) return std::nullopt;
  for (const std::string_view joiner : kTopicJoiners) {
    const std::optional<std::size_t> after_joiner = word_after_blanks(lower, include->end, joiner);
    if (!after_joiner) continue;
    const std::optional<std::size_t> after_not = word_after_blanks(lower, *after_joiner, kNot);
    if (!after_not || word_after_blanks(lower, *after_not, kAbout)) return std::nullopt;
    LazyPhrase phrase(lower, false, StopWordEnd(lower, false, kExcludeStopWords));
    return topic_of(lower, phrase.at(*after_not));
  }
  return std::nullopt;
}

std::optional<std::string> exclude_topic_of(std::string_view lower,
                                            std::optional<PhraseSpan> include) {
  if (auto topic = topic_of(lower, about_phrase(lower, kExcludeStopWords, [&](std::size_t at) {
                              return follows_not(lower, at);
                            }))) {
    return topic;
  }
  return negated_tail_topic_of(lower, include);
}

// Step 4: the first number of a question about slowness, in milliseconds.
std::optional<std::int64_t> ttfb_value_of(std::string_view lower, std::string_view question) {
  if (!contains_any(lower, {"ttfb", "slow"})) return std::nullopt;
  const auto found = nl_commands::extract_performance_value(question);
  if (!found) return std::nullopt;
  std::int64_t millis = found->value;
  if (found->unit) {
    for (std::string_view seconds : {"s", "sec", "secs", "second", "seconds"}) {
      if (*found->unit == seconds) millis *= 1000;
    }
  }
  return millis;
}

std::optional<std::int64_t> top_n_of(std::string_view question) {
  static const base::Regex& top = base::Regex::builtin(R"((?i)\btop\s+(\d{1,3})\b)");
  const auto groups = top.captures(question);
  if (!groups) return std::nullopt;
  const auto value = base::parse_strict_u64(groups->group(1)->text);
  if (!value) return std::nullopt;
  return std::max<std::int64_t>(static_cast<std::int64_t>(*value), 1);
}

// "(?i)\bcompare\s+([a-z0-9\-_\s]+?)\s+vs\.?\s+([a-z0-9\-_\s]+?)"
// "(?:\s+(?:topic|topics|page|pages)\b|[\?\.,!]|$)", read by scans (cue_phrase.h): the first
// phrase ends where blanks, "vs", an optional dot and a second phrase follow.
class ComparedTopics {
 public:
  explicit ComparedTopics(std::string_view question)
      : question_(question),
        right_(question, true, StopWordEnd(question, true, kStopWords)),
        left_(question, true, [this](std::size_t at) { return versus_at(at).has_value(); }) {}

  std::optional<std::pair<std::string, std::string>> first() {
    for (std::size_t at = 0; at + kCompare.size() <= question_.size(); ++at) {
      if (!compare_at(at) || base::word_before(question_, at)) continue;
      const std::optional<PhraseSpan> left = left_.at(at + kCompare.size());
      if (!left) continue;
      const PhraseSpan right = *versus_at(left->end);
      std::string left_topic = base::to_lower(base::trim_white_space(text(*left)));
      std::string right_topic = base::to_lower(base::trim_white_space(text(right)));
      if (left_topic.empty() || right_topic.empty()) return std::nullopt;
      return std::make_pair(std::move(left_topic), std::move(right_topic));
    }
    return std::nullopt;
  }

 private:
  static constexpr std::string_view kCompare = "compare";
  static constexpr std::string_view kStopWords[] = {"topic", "topics", "page", "pages"};

  // "compare" in any case: none of its letters has a case fold outside ASCII.
  bool compare_at(std::size_t at) const noexcept {
    for (std::size_t i = 0; i < kCompare.size(); ++i) {
      if ((question_[at + i] | 0x20) != kCompare[i]) return false;
    }
    return true;
  }

  // The second phrase when "\s+vs\.?" and it follow `at`.
  std::optional<PhraseSpan> versus_at(std::size_t at) {
    const std::size_t word = spaces_.end(at);
    if (word == at || word + 1 >= question_.size()) return std::nullopt;
    std::size_t s_at;
    if (!base::caseless_letter_equals(base::char_at(question_, word, s_at), 'v')) {
      return std::nullopt;
    }
    std::size_t end;
    if (s_at >= question_.size() ||
        !base::caseless_letter_equals(base::char_at(question_, s_at, end), 's')) {
      return std::nullopt;
    }
    if (end < question_.size() && question_[end] == '.') ++end;
    return right_.at(end);
  }

  std::string_view text(const PhraseSpan& span) const {
    return question_.substr(span.start, span.end - span.start);
  }

  std::string_view question_;
  base::RegexSpaceRuns spaces_{question_};
  LazyPhrase right_;
  LazyPhrase left_;
};

std::optional<std::pair<std::string, std::string>> compare_topics_of(std::string_view question) {
  if (!base::is_valid_utf8(question)) return std::nullopt;
  return ComparedTopics(question).first();
}

bool asks_for_last_crawled_site(std::string_view lower) {
  static const base::Regex& last_site = base::Regex::builtin(
      R"((?i)\b(last)\s+(site|website|domain)\s+(?:that\s+)?i\s+crawl(?:ed)?\b)");
  return (contains_any(lower, {"website", "site", "domain"}) &&
          contains_any(lower, {"crawl last", "crawled last", "last crawl", "did i crawl last"})) ||
         last_site.is_match(lower);
}

std::string with_clause(std::string sql, const std::optional<std::string>& page_filter) {
  if (page_filter) sql += kPageFilterClause;
  return sql;
}

// The session's page rows under the alias p. Site findings (the AI-readiness and field-data
// rows) are stored as page rows but are no pages, so no question counts, lists or ranks them.
const std::string& session_pages() {
  static const std::string clause = "FROM pages p WHERE p.crawl_session_id = ?1 AND " +
                                    std::string(storage::kPageIsNotSiteFindingSql);
  return clause;
}

// The same pages joined with their outputs under the alias ao.
const std::string& session_page_outputs() {
  static const std::string clause =
      "FROM pages p JOIN analyzer_outputs ao ON ao.page_id = p.id WHERE p.crawl_session_id = ?1 "
      "AND " +
      std::string(storage::kPageIsNotSiteFindingSql);
  return clause;
}

}  // namespace

MetricsQueryPlan build_metrics_query_plan(std::string_view question) {
  const std::string lower = base::to_lower(question);
  std::optional<std::string> page_filter = page_filter_of(lower, question);
  const std::optional<PhraseSpan> include_phrase = include_phrase_of(lower);
  const std::optional<std::string> include = topic_of(lower, include_phrase);
  const std::optional<std::string> exclude = exclude_topic_of(lower, include_phrase);
  const std::optional<std::int64_t> ttfb = ttfb_value_of(lower, question);
  const std::optional<std::int64_t> top_n = top_n_of(question);
  auto compare = compare_topics_of(question);

  MetricsQueryPlan plan;
  if (contains_any(lower, {"how many times", "number of times", "times have i crawled"}) &&
      contains(lower, "crawl")) {
    if (auto domain = crawl_domain_of(question)) {
      plan.metric = kCrawlCountForDomain;
      plan.sql = "SELECT start_url FROM crawl_metadata";
      plan.crawl_domain = std::move(domain);
      return plan;
    }
  }
  if (asks_for_last_crawled_site(lower)) {
    plan.metric = kLastCrawledWebsite;
    plan.sql =
        "SELECT start_url FROM crawl_metadata ORDER BY datetime(start_time) DESC, id DESC LIMIT 1";
    return plan;
  }
  if (contains(lower, "trend") && contains_any(lower, {"pages", "page count", "count"})) {
    plan.metric = kPageCountTrend;
    plan.sql = "SELECT crawl_session_id, COUNT(*) AS page_count FROM pages p WHERE " +
               std::string(storage::kPageIsNotSiteFindingSql) +
               " GROUP BY crawl_session_id ORDER BY crawl_session_id";
    return plan;
  }
  plan.page_filter = std::move(page_filter);
  if (compare) {
    plan.metric = kCompareTopicPageCounts;
    plan.sql = "SELECT url, title FROM page_vectors";
    plan.topic_include = compare->first;
    plan.compare_topics = std::move(compare);
    plan.min_ttfb_ms = ttfb;
    return plan;
  }
  if (contains(lower, "slowest") && top_n) {
    plan.metric = kTopNSlowestTtfbPages;
    plan.sql = with_clause(
        "SELECT p.url, CAST(json_extract(ao.output_data, '$.ttfb_millis') AS INTEGER) AS "
        "ttfb_millis " +
            session_page_outputs() +
            " AND json_extract(ao.output_data, '$.ttfb_millis') IS NOT NULL",
        plan.page_filter);
    plan.sql += " ORDER BY ttfb_millis DESC LIMIT " + std::to_string(*top_n);
    plan.top_n = top_n;
    return plan;
  }
  if (include || exclude ||
      (contains(lower, "pages") && contains(lower, "about") && !contains(lower, "about page")) ||
      contains(lower, "list of pages that are not about")) {
    plan.metric = kTopicPages;
    plan.sql = "SELECT url, title FROM page_vectors";
    plan.topic_include = include;
    plan.topic_exclude = exclude;
    plan.min_ttfb_ms = ttfb;
    return plan;
  }
  if (is_pages_list_question(lower)) {
    plan.metric = kCrawledPagesList;
    plan.sql =
        with_clause("SELECT p.url " + session_pages(), plan.page_filter) + " ORDER BY p.url ASC";
    return plan;
  }
  if (contains(lower, "average") && contains(lower, "web vitals")) {
    plan.metric = kAvgWebVitalsScore;
    plan.sql = with_clause(
        "SELECT AVG(CAST(json_extract(ao.output_data, '$.web_vitals_score') AS REAL)) " +
            session_page_outputs() +
            " AND json_extract(ao.output_data, '$.web_vitals_score') IS NOT NULL",
        plan.page_filter);
    return plan;
  }
  if (contains(lower, "ttfb")) {
    const std::int64_t threshold = ttfb.value_or(1000);
    plan.metric = kSlowTtfbPages;
    plan.sql = with_clause("SELECT COUNT(*) " + session_page_outputs() +
                               " AND CAST(json_extract(ao.output_data, '$.ttfb_millis') AS "
                               "INTEGER) > " +
                               std::to_string(threshold),
                           plan.page_filter);
    plan.min_ttfb_ms = threshold;
    return plan;
  }
  if (contains(lower, "critical")) {
    plan.metric = kCriticalIssues;
    // SQLite's default LIKE ignores ASCII case, so this also finds the stored "critical".
    plan.sql = with_clause("SELECT COUNT(*) " + session_page_outputs() +
                               " AND ao.output_data LIKE '%\"severity\":\"Critical\"%'",
                           plan.page_filter);
    return plan;
  }
  if (is_broken_or_error_question(lower)) {
    plan.metric = kBrokenOrErrorPages;
    plan.sql = with_clause("SELECT COUNT(*) " + session_pages() + " AND p.status_code >= 400",
                           plan.page_filter);
    return plan;
  }
  plan.metric = kPageCount;
  plan.sql = with_clause("SELECT COUNT(*) " + session_pages(), plan.page_filter);
  return plan;
}

std::optional<std::string> normalize_host(std::string_view text) {
  std::string host = base::to_lower(base::trim_white_space(text));
  constexpr std::string_view kEdgePunctuation = "\"!'(),.:;?[]";
  // Strip edge punctuation and white space until neither end changes.
  for (;;) {
    std::string_view view = base::trim_white_space(host);
    while (!view.empty() && contains(kEdgePunctuation, view.substr(0, 1))) view.remove_prefix(1);
    while (!view.empty() && contains(kEdgePunctuation, view.substr(view.size() - 1))) {
      view.remove_suffix(1);
    }
    if (view.size() == host.size()) break;
    host = std::string(view);
  }
  std::string_view rest = host;
  if (rest.size() > 6 && rest.starts_with("http://")) {
    rest.remove_prefix(7);
  } else if (rest.size() > 7 && rest.starts_with("https://")) {
    rest.remove_prefix(8);
  }
  if (rest.size() >= 4 && rest.starts_with("www.")) rest.remove_prefix(4);
  for (char end : {'/', '?', '#'}) rest = rest.substr(0, rest.find(end));
  if (rest.empty() || !contains(rest, ".")) return std::nullopt;
  return std::string(rest);
}

std::optional<std::string> extract_path_scope(std::string_view question) {
  if (const auto url = nl_commands::extract_url(question))
    return anywhere_pattern(base::to_lower(*url));
  static const base::Regex& scope =
      base::Regex::builtin(R"((?i)\b(?:on|under|in)\s+(/?[a-z0-9\-_/]+))");
  const std::string lower = base::to_lower(question);
  const auto groups = scope.captures(lower);
  if (!groups) return std::nullopt;
  const std::string_view path = groups->group(1)->text;
  if (path.empty() || path.front() != '/') return std::nullopt;
  return anywhere_pattern(path);
}

std::optional<std::string> clean_topic_phrase(std::string_view phrase) {
  const std::string_view trimmed = base::trim_white_space(phrase);
  if (trimmed.empty() || trimmed == "page" || trimmed == "pages") return std::nullopt;
  return std::string(trimmed);
}

bool is_pages_list_question(std::string_view lower_question) {
  return contains_any(lower_question, {"list", "which"}) && contains(lower_question, "page") &&
         contains_any(lower_question, {"crawl", "crawled", "found"});
}

bool is_broken_or_error_question(std::string_view lower_question) {
  return contains_any(lower_question,
                      {"broken", "issues", "issue", "error", "errors", "eror", "erors", "erros"});
}

}  // namespace tarvelin::questions
