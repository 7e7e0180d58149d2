/*
 * Builds the state a crawl works with from its configuration: the rate limit becomes a delay,
 * segment patterns become compiled expressions, and the shared parts are put behind shared
 * pointers, so that copies of a pointer reach the same object. Members are initialised in the
 * order the class declares them, and robots_cache reads the analyzer_settings member, which must
 * therefore be declared before it.
 */
#include "quarnel/crawler/crawler_state.h"

#include <algorithm>
#include <exception>
#include <limits>

#include "quarnel/i18n/keyed_log.h"

namespace tarvelin::crawler {
namespace {

std::shared_ptr<Locked<UrlSet>> empty_url_set() {
  UrlSet set;
  set.reserve(kUrlRoom);
  return std::make_shared<Locked<UrlSet>>(std::move(set));
}

// Room for two idle connections per request slot: a task's HEAD and its GET may each hold one.
std::shared_ptr<http::ConnectionPool> page_connection_pool(std::uint64_t concurrent_requests) {
  try {
    // A setting of 20 gives room for 40 connections; 0 is raised to 1 and gives 2.
    return http::ConnectionPool::create(2 * std::max<std::uint64_t>(concurrent_requests, 1),
                                        std::chrono::seconds(30));
  } catch (const std::exception&) {
    // The failure does not stop the crawl's set-up; the state then holds a null pool, which users
    // of `connections` must expect.
    return nullptr;
  }
}

}  // namespace

CrawlDelay CrawlDelay::from_millis(std::uint64_t millis) noexcept {
  // 1500 ms become 1 s and 500'000'000 ns. The remainder is at most 999 ms, so the nanoseconds fit
  // in 32 bits.
  return {millis / 1000, static_cast<std::uint32_t>(millis % 1000 * 1'000'000)};
}

std::chrono::nanoseconds CrawlDelay::duration() const noexcept {
  using Rep = std::chrono::nanoseconds::rep;
  // With a 64-bit count this is 9'223'372'035 seconds. The second taken off leaves room for the
  // nanoseconds added below, so the sum cannot overflow; longer delays become the largest
  // duration.
  constexpr auto kMaxSeconds =
      static_cast<std::uint64_t>(std::numeric_limits<Rep>::max() / 1'000'000'000 - 1);
  if (seconds > kMaxSeconds) return std::chrono::nanoseconds::max();
  return std::chrono::seconds(static_cast<Rep>(seconds)) + std::chrono::nanoseconds(nanoseconds);
}

void apply_ignore_robots(CrawlerState& state, bool ignore_robots) {
  state.robots_cache->respect_robots.exchange(!ignore_robots);
  if (ignore_robots) log_info("log.robots_ignored");
}

// Keeps the order of `segments`, since the first match names a page's segment. One pattern that
// does not compile discards the whole list.
std::optional<std::vector<CompiledSegment>> compile_named_patterns(
    std::span<const Segment> segments, std::string* error) {
  std::vector<CompiledSegment> compiled;
  compiled.reserve(segments.size());
  for (const Segment& segment : segments) {
    auto regex = base::Regex::compile(segment.pattern, base::RegexOptions{}, error);
    if (!regex) return std::nullopt;
    compiled.emplace_back(segment.name, std::move(*regex));
  }
  return compiled;
}

CrawlerState::CrawlerState(const CrawlConfig& config, CategoryFilter category_filter)
    : max_pages(config.max_pages),
      delay(CrawlDelay::from_millis(config.rate_limit)),
      visited_urls(empty_url_set()),
      content_hashes(empty_url_set()),
      url_stack(std::make_shared<Locked<UrlStack>>()),
      base_domain(std::make_shared<SharedSlot<std::string>>()),
      active_tasks(std::make_shared<std::atomic<std::uint64_t>>(0)),
      page_limit(std::make_shared<PageLimit>(config.max_pages)),
      analyzer_settings(
          std::make_shared<const AnalyzerSettings>(build_ai_analyzers(config, category_filter))),
      segments(std::make_shared<const CompiledSegments>(
          config.segments.empty() ? std::nullopt : compile_named_patterns(config.segments))),
      embedding_generator(std::make_shared<SharedSlot<model::EmbeddingGenerator>>()),
      vector_store(std::make_shared<SharedSlot<semantic::VectorStorage>>()),
      text_processor(std::make_shared<keywords::SharedTextProcessor>()),
      robots_cache(
          std::make_shared<RobotsCache>(analyzer_settings->user_agent, config.enable_net_guard)),
      connections(page_connection_pool(config.concurrent_requests)),
      concurrent_requests(config.concurrent_requests) {}

}  // namespace tarvelin::crawler
