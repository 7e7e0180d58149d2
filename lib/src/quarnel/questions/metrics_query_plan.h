// The plan of one question about a stored crawl: which metric answers it, the statement that
// computes it, and the filters found in the question.
//
// Text from the question never becomes part of a statement: the page filter is bound as ?2,
// and the only values written into statement text are the two integers parsed here (a top N of
// at most three digits and a TTFB threshold in milliseconds).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tarvelin::questions {

struct MetricsQueryPlan {
  // One of the twelve metric names, a static text.
  std::string_view metric;
  // SQLite statement; ?1 stands for the crawl session id and ?2 for page_filter. The two
  // topic metrics read page_vectors without either.
  std::string sql;
  // A LIKE pattern a page URL must match.
  std::optional<std::string> page_filter;
  // The host the question names, as normalize_host gives it.
  std::optional<std::string> crawl_domain;
  std::optional<std::string> topic_include;
  std::optional<std::string> topic_exclude;
  std::optional<std::int64_t> min_ttfb_ms;
  // At least 1.
  std::optional<std::int64_t> top_n;
  // Left and right topic, both non-empty and lower-cased.
  std::optional<std::pair<std::string, std::string>> compare_topics;

  friend bool operator==(const MetricsQueryPlan&, const MetricsQueryPlan&) = default;
};

// The metric names, in the order their cues are tested.
inline constexpr std::string_view kCrawlCountForDomain = "crawl_count_for_domain";
inline constexpr std::string_view kLastCrawledWebsite = "last_crawled_website";
inline constexpr std::string_view kPageCountTrend = "page_count_trend";
inline constexpr std::string_view kCompareTopicPageCounts = "compare_topic_page_counts";
inline constexpr std::string_view kTopNSlowestTtfbPages = "top_n_slowest_ttfb_pages";
inline constexpr std::string_view kTopicPages = "topic_pages";
inline constexpr std::string_view kCrawledPagesList = "crawled_pages_list";
inline constexpr std::string_view kAvgWebVitalsScore = "avg_web_vitals_score";
inline constexpr std::string_view kSlowTtfbPages = "slow_ttfb_pages";
inline constexpr std::string_view kCriticalIssues = "critical_issues";
inline constexpr std::string_view kBrokenOrErrorPages = "broken_or_error_pages";
inline constexpr std::string_view kPageCount = "page_count";

// The plan of a question as the user typed it. Never fails: a question without cues counts
// pages. Pure; any thread may call it.
MetricsQueryPlan build_metrics_query_plan(std::string_view question);

// The host of the URL or domain in `text` (lower-cased, without scheme, "www.", path, query or
// fragment; a port stays), or none when what is left holds no dot.
std::optional<std::string> normalize_host(std::string_view text);

// A LIKE pattern for the pages a question is scoped to: "%<address>%" for an address in it,
// "%<path>%" for "on|under|in /path", or none.
std::optional<std::string> extract_path_scope(std::string_view question);

// The trimmed phrase, or none when it is empty, "page" or "pages".
std::optional<std::string> clean_topic_phrase(std::string_view phrase);

// Both take the lower-cased question.
bool is_pages_list_question(std::string_view lower_question);
bool is_broken_or_error_question(std::string_view lower_question);

}  // namespace tarvelin::questions
