/*
 * Checks how a crawl's configuration becomes the state that the crawler works with: delay, limits,
 * analyzer settings and compiled segment patterns. Most tests build a state through make_state(),
 * which applies the full audit profile, and then read its parts directly; no crawl is run. The
 * parts sit behind shared handles, so a change made through one handle is seen through the others.
 * Robots handling is a separate step, applied to a state that is already built.
 */
#include "quarnel/crawler/crawler_state.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/log_lines.h"

namespace tarvelin::crawler {
namespace {

CrawlerState make_state(const CrawlConfig& config) {
  return CrawlerState(config, CategoryFilter(AuditProfile::kFull));
}

TEST(CrawlDelayTest, ConvertsRateLimitMilliseconds) {
  // A delay is held as whole seconds and the remaining nanoseconds: 1500 ms gives 1 s and 500 ms,
  // which is 500,000,000 ns.
  const std::pair<std::uint64_t, CrawlDelay> cases[] = {
      {1500, {1, 500'000'000}}, {0, {0, 0}}, {50, {0, 50'000'000}}, {60000, {60, 0}}};
  for (const auto& [millis, delay] : cases) {
    EXPECT_EQ(CrawlDelay::from_millis(millis), delay) << millis;
  }
  EXPECT_EQ(CrawlDelay::from_millis(1500).duration(), std::chrono::milliseconds(1500));
  // Seconds are compared before nanoseconds: 999 ms is {0, 999000000} and 1000 ms is {1, 0}, so
  // the first is smaller despite its larger second part.
  EXPECT_LT(CrawlDelay::from_millis(999), CrawlDelay::from_millis(1000));
  // So many milliseconds do not fit a 64-bit count of nanoseconds. The duration stops at the
  // maximum instead of wrapping round to a short or negative delay.
  EXPECT_EQ(CrawlDelay::from_millis(UINT64_MAX).duration(), std::chrono::nanoseconds::max());
}

TEST(CrawlerStateTest, StartsWithConfiguredLimitsAndEmptyParts) {
  CrawlConfig config = CrawlConfig::with_url("https://example.com/");
  // A limit of 0 must arrive as 0 and not be taken for no limit, which is the empty value checked
  // at the end.
  config.max_pages = 0;
  config.rate_limit = 1500;
  config.concurrent_requests = 7;
  // Building the state does not act on this setting: respect_robots is still true below, until
  // apply_ignore_robots() changes it.
  config.ignore_robots = true;
  config.enable_net_guard = true;
  config.user_agent = "Agent/2";
  const CrawlerState state = make_state(config);

  EXPECT_EQ(state.max_pages, 0u);
  EXPECT_EQ(state.delay, (CrawlDelay{1, 500'000'000}));
  EXPECT_EQ(state.concurrent_requests, 7u);
  EXPECT_TRUE(state.visited_urls->read()->empty());
  EXPECT_TRUE(state.content_hashes->read()->empty());
  // The set may round its bucket count up, so the reserved room is only a lower bound.
  EXPECT_GE(state.visited_urls->read()->bucket_count(), kUrlRoom);
  EXPECT_TRUE(state.url_stack->read()->empty());
  EXPECT_EQ(*state.active_tasks, 0u);
  EXPECT_FALSE(state.base_domain->get().has_value());
  EXPECT_FALSE(state.session.database->get().has_value());
  EXPECT_FALSE(state.session.session_id->get().has_value());
  EXPECT_FALSE(state.vector_store->get().has_value());
  // With no segments configured there is no list at all, whereas compile_named_patterns() given an
  // empty list returns an empty one.
  EXPECT_FALSE(state.segments->has_value());
  // The factory sets the respect flag afterwards.
  EXPECT_TRUE(state.robots_cache->respect_robots.load());
  EXPECT_EQ(state.robots_cache->user_agent, "Agent/2");
  EXPECT_TRUE(state.robots_cache->guard_enabled);

  EXPECT_FALSE(make_state(CrawlConfig::with_url("https://example.com/")).max_pages.has_value());
}

TEST(CrawlerStateTest, AnalyzerSettingsCopyTheConfiguration) {
  CrawlConfig config = CrawlConfig::with_url("https://example.com/");
  config.user_agent = "Agent/3";
  config.disable_external_links = true;
  config.spa = true;
  config.enable_semantic_analysis = true;
  config.enable_net_guard = true;
  config.use_openai = true;
  config.openai_api_key = "sk-test";
  config.openai_model = "model-x";
  // A provider that is switched off gets neither its key nor its model from the configuration: the
  // key stays empty and the model is the provider's default.
  config.anthropic_api_key = "ignored: anthropic is off";
  config.anthropic_model = "ignored";
  config.segments = {{"blog", "/blog/"}};
  // The quick profile differs from the one make_state() uses, so the check below shows that the
  // filter passed in is the one kept.
  const CrawlerState state = CrawlerState(config, CategoryFilter(AuditProfile::kQuick));
  const AnalyzerSettings& settings = *state.analyzer_settings;

  EXPECT_EQ(settings.user_agent, "Agent/3");
  EXPECT_TRUE(settings.disable_external_links);
  EXPECT_TRUE(settings.spa);
  EXPECT_TRUE(settings.enable_semantic_analysis);
  EXPECT_TRUE(settings.network_guard);
  EXPECT_TRUE(settings.use_openai);
  EXPECT_FALSE(settings.use_anthropic);
  EXPECT_EQ(settings.openai.model, "model-x");
  EXPECT_EQ(settings.openai.api_key, "sk-test");
  EXPECT_EQ(settings.anthropic.model, default_model(AiProvider::kAnthropic));
  EXPECT_FALSE(settings.anthropic.api_key.has_value());
  EXPECT_EQ(settings.segments, config.segments);
  EXPECT_EQ(settings.category_filter.profile(), AuditProfile::kQuick);
  EXPECT_EQ(settings.exclude_selectors, AnalyzerSettings::defaults().exclude_selectors);
}

TEST(CrawlerStateTest, SegmentsCompileInOrderOrNotAtAll) {
  CrawlConfig config = CrawlConfig::with_url("https://example.com/");
  config.segments = {{"blog", "/blog/"}, {"docs", "^https://example\\.com/docs"}};
  const CrawlerState state = make_state(config);
  ASSERT_TRUE(state.segments->has_value());
  const auto& segments = **state.segments;
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_EQ(segments[0].first, "blog");
  EXPECT_EQ(segments[1].first, "docs");
  // A pattern may match anywhere in the URL unless it is anchored, as this one is, and matching is
  // case-sensitive.
  EXPECT_TRUE(segments[1].second.is_match("https://example.com/docs/a"));
  EXPECT_FALSE(segments[1].second.is_match("https://example.com/DOCS/a"));
  EXPECT_EQ(segment_for_url(*state.segments, "https://example.com/blog/post"), "blog");

  LogLines log;
  // The broken pattern stands between two good ones, and neither of those survives: one error
  // drops the whole list, without a log line.
  config.segments = {{"blog", "/blog/"}, {"broken", "(unclosed"}, {"docs", "/docs"}};
  const CrawlerState broken = make_state(config);
  EXPECT_FALSE(broken.segments->has_value());
  EXPECT_TRUE(log.lines().empty());
  // The session still records the configured list.
  EXPECT_EQ(broken.analyzer_settings->segments.size(), 3u);
}

TEST(CompileNamedPatternsTest, ReportsTheFirstError) {
  std::string error;
  // The range in [z-a] runs backwards and the last group is never closed. One bad pattern is
  // enough to leave no result, even though the first compiles. The error pointer may be left out,
  // as in the call below.
  const std::vector<Segment> segments = {{"a", "ok"}, {"b", "[z-a]"}, {"c", "("}};
  EXPECT_FALSE(compile_named_patterns(segments, &error).has_value());
  EXPECT_FALSE(error.empty());
  const auto empty = compile_named_patterns({});
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
}

TEST(CrawlerStateTest, PartsAreSharedNotCopied) {
  CrawlerState state = make_state(CrawlConfig::with_url("https://example.com/"));
  // This copies the handle, not the stack, so the push made through it must show up in the state.
  const auto stack = state.url_stack;
  stack->write()->push_back("https://example.com/a");
  state.base_domain->put("example.com");
  EXPECT_EQ(state.url_stack->read()->back(), "https://example.com/a");
  EXPECT_EQ(state.base_domain->get(), "example.com");
}

TEST(ApplyIgnoreRobotsTest, SetsTheFlagAndLogsOnlyWhenIgnoring) {
  CrawlerState state = make_state(CrawlConfig::with_url("https://example.com/"));
  // The capture starts after the state is built, so only lines from the two calls count. Comparing
  // the whole list then shows that the second call logs exactly one.
  LogLines log;
  apply_ignore_robots(state, false);
  EXPECT_TRUE(state.robots_cache->respect_robots.load());
  EXPECT_TRUE(log.lines().empty());
  apply_ignore_robots(state, true);
  EXPECT_FALSE(state.robots_cache->respect_robots.load());
  EXPECT_EQ(log.lines(), std::vector<std::string>{"Ignoring robots.txt rules (--ignore-robots)"});
}

}  // namespace
}  // namespace tarvelin::crawler
