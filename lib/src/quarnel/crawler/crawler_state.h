// The one shared record of a crawl: its limits, its work lists, the settings every page
// analysis reads, the compiled URL segments and the slots that later steps fill. Each part
// that changes during the crawl is shared on its own behind its own lock (or is an atomic), so
// a page task holds exactly the parts it needs and may outlive the loop that started it.
//
// Lock order where two are held together: base_domain, url_stack, visited_urls; and
// database, session_id, then the page results. No lock is held across a network wait or a
// timer.
#pragma once

#include <atomic>
#include <chrono>
#include <compare>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/text_hash.h"
#include "quarnel/analyzers/security_analyzer_certificate.h"
#include "quarnel/audit/category_filter.h"
#include "quarnel/config/crawl_config.h"
#include "quarnel/config/segment.h"
#include "quarnel/crawler/analysis_budget.h"
#include "quarnel/crawler/crawler_state_locked.h"
#include "quarnel/crawler/page_limit.h"
#include "quarnel/crawler/robots_cache.h"
#include "quarnel/crawler/session_slots.h"
#include "quarnel/crawler/start_chain.h"
#include "quarnel/crawler/url_stack.h"
#include "quarnel/http/connection_pool.h"
#include "quarnel/http/descriptor_budget.h"
#include "quarnel/keywords/shared_text_processor.h"
#include "quarnel/model/embedding_generator.h"
#include "quarnel/providers/analyzer_settings.h"
#include "quarnel/semantic/vector_storage.h"
#include "quarnel/utils/url_helpers.h"

namespace tarvelin::crawler {

// The pause before each page dispatch: whole seconds and nanoseconds, compared in that order.
struct CrawlDelay {
  std::uint64_t seconds = 0;
  std::uint32_t nanoseconds = 0;

  // From the configuration's rate_limit in milliseconds.
  static CrawlDelay from_millis(std::uint64_t millis) noexcept;
  // The same span as a duration (saturating; no configuration comes near the limit).
  std::chrono::nanoseconds duration() const noexcept;

  friend auto operator<=>(const CrawlDelay&, const CrawlDelay&) = default;
};

// Searched with views as well as strings.
using UrlSet = std::unordered_set<std::string, base::TextHash, std::equal_to<>>;
using CompiledSegments = std::optional<std::vector<CompiledSegment>>;

inline constexpr std::size_t kUrlRoom = 10000;

struct CrawlerState {
  // Builds the state of a crawl. Never fails: segments that do not compile leave the crawl
  // without segments (silently).
  CrawlerState(const CrawlConfig& config, CategoryFilter category_filter);

  std::optional<std::uint64_t> max_pages;  // none: no page limit
  CrawlDelay delay;
  // Every URL taken from the stack for dispatch, compared as exact texts.
  std::shared_ptr<Locked<UrlSet>> visited_urls;
  // The SHA-1 hex digests of the accepted page bodies.
  std::shared_ptr<Locked<UrlSet>> content_hashes;
  // URLs waiting; new ones go to the back and the loop takes from the back.
  std::shared_ptr<Locked<UrlStack>> url_stack;
  // The start URL's host-and-port text, set before the URL loop starts.
  std::shared_ptr<SharedSlot<std::string>> base_domain;
  // Page tasks started and not yet finished.
  std::shared_ptr<std::atomic<std::uint64_t>> active_tasks;
  // The number of analysed pages the URL loop collected. Only the count is ever read, so the
  // pages themselves are not kept.
  std::shared_ptr<std::atomic<std::uint64_t>> page_results =
      std::make_shared<std::atomic<std::uint64_t>>(0);
  // The places of `max_pages`: the URL loop takes one for each page of the site it dispatches.
  std::shared_ptr<PageLimit> page_limit;
  // The content bytes the page tasks analyse at once.
  std::shared_ptr<AnalysisBudget> analysis_budget =
      std::make_shared<AnalysisBudget>(AnalysisBudget::kCrawlBytes);
  // Pages whose row and analysis the page tasks stored: the session's total pages.
  std::shared_ptr<std::atomic<std::uint64_t>> stored_pages =
      std::make_shared<std::atomic<std::uint64_t>>(0);
  // Those of them that are no redirect answer (error pages among them): the pages of the site
  // the crawl reached. A crawl that stored none has not succeeded.
  std::shared_ptr<std::atomic<std::uint64_t>> stored_site_pages =
      std::make_shared<std::atomic<std::uint64_t>>(0);
  std::shared_ptr<const AnalyzerSettings> analyzer_settings;
  // Shared by the pages' certificate checks: the crawl says once why they cannot go through its
  // proxy.
  std::shared_ptr<ProxySkipNotice> certificate_skip_notice = std::make_shared<ProxySkipNotice>();
  // The crawl database and the session id, filled by start_session_storage.
  SessionSlots session;
  // Read-only: none when the configuration has no segments or one of them does not compile.
  std::shared_ptr<const CompiledSegments> segments;
  // Filled together by the crawl run's model step when semantic analysis is on: the crawl's
  // one embedding generator, shared by the page analyses, and the page-vector store.
  std::shared_ptr<SharedSlot<model::EmbeddingGenerator>> embedding_generator;
  std::shared_ptr<SharedSlot<semantic::VectorStorage>> vector_store;
  // Counts the n-grams of the pages' semantic texts, one page at a time.
  std::shared_ptr<keywords::SharedTextProcessor> text_processor;
  std::shared_ptr<RobotsCache> robots_cache;
  // The connections of the page requests, HEAD and GET alike, kept open between pages so a
  // crawl does not connect and close once per request. None when it could not be set up: each
  // client then keeps its own.
  std::shared_ptr<http::ConnectionPool> connections;
  std::uint64_t concurrent_requests = 0;
  // Made with the state: sees a shortage of descriptors that outlasted its wait during the
  // crawl, which ends it.
  http::ShortageWatch shortage_watch;
  // The URLs of the site the URL loop left unfetched when such a shortage ended the crawl: those
  // whose task failed for want of a descriptor before its page was fetched and those still waiting
  // in the stack. The checks of outbound links left undone are not counted.
  std::shared_ptr<std::atomic<std::uint64_t>> unfetched =
      std::make_shared<std::atomic<std::uint64_t>>(0);
  // The pages fetched and analysed but not stored, since the shortage that ended the crawl kept
  // requests of their analysis from their answers.
  std::shared_ptr<std::atomic<std::uint64_t>> not_stored =
      std::make_shared<std::atomic<std::uint64_t>>(0);
  // The chain of redirects from the start URL of a crawl that starts from one, set before the URL
  // loop starts; for the URLs of a sitemap, that of the first it lists, which the loop begins.
  // Followed by the loop alone, read by the crawl run once the loop has ended.
  std::optional<StartChain> start_chain;
};

// Stores the inverse of `ignore_robots` into the robots cache's respect flag (an atomic
// exchange: page tasks share the cache) and, when robots.txt is ignored, logs
// "log.robots_ignored".
void apply_ignore_robots(CrawlerState& state, bool ignore_robots);

// Compiles each segment's pattern (case-sensitive, matching anywhere unless it anchors itself,
// with the regex engine's match limits) in configuration order. At the first pattern that does
// not compile, nothing is returned and `error` (when given) says why.
std::optional<std::vector<CompiledSegment>> compile_named_patterns(
    std::span<const Segment> segments, std::string* error = nullptr);

}  // namespace tarvelin::crawler
