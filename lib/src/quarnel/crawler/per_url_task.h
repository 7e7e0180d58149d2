// What one page task of the URL loop receives and hands back, and the steps of the task that
// do not depend on the crawler kind. process_url (process_url.h) strings them together around
// the kind's fetch.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quarnel/analyzers/security_analyzer_certificate.h"
#include "quarnel/crawler/analysis_budget.h"
#include "quarnel/crawler/crawler_state.h"
#include "quarnel/crawler/fetch_envelope.h"
#include "quarnel/crawler/found_links.h"
#include "quarnel/http/descriptor_budget.h"
#include "quarnel/http/http_client.h"
#include "quarnel/storage/page_record.h"

namespace tarvelin::crawler {

// The log target of the loop's and the task's plain records (log file only).
inline constexpr std::string_view kUrlProcessingLogTarget =
    "tarvelin_lib::quarnel::crawler::crawler_state::url_processing";

// The task's own references to the parts of the crawler state it uses, so it never depends on
// the loop that started it.
struct PageTaskInput {
  std::string url;
  // The client of this URL's HEAD requests: no redirects, the crawl's user agent, a time-out.
  http::HttpClient client;
  std::shared_ptr<SharedSlot<std::string>> base_domain;
  std::shared_ptr<Locked<UrlSet>> content_hashes;
  SessionSlots session;
  std::shared_ptr<const CompiledSegments> segments;
  std::shared_ptr<SharedSlot<model::EmbeddingGenerator>> embedding_generator;
  std::shared_ptr<SharedSlot<semantic::VectorStorage>> vector_store;
  std::shared_ptr<keywords::SharedTextProcessor> text_processor;
  std::shared_ptr<RobotsCache> robots_cache;
  std::shared_ptr<const AnalyzerSettings> analyzer_settings;
  // Held for the analysis and storage of a page, in proportion to its content.
  std::shared_ptr<AnalysisBudget> analysis_budget;
  // Counts the pages stored with their analysis, and those of them that are no redirect answer.
  std::shared_ptr<std::atomic<std::uint64_t>> stored_pages;
  std::shared_ptr<std::atomic<std::uint64_t>> stored_site_pages;
  std::uint64_t concurrent_requests = 0;
  bool enable_semantic_analysis = false;
  // Sees a shortage of descriptors or threads that outlasted its wait since the crawl began: the
  // crawl then ends, and a page analysed meanwhile may lack what its requests could not get.
  http::ShortageWatch shortage_watch;
  // Says once for the crawl why the pages' certificate checks cannot go through its proxy.
  std::shared_ptr<ProxySkipNotice> certificate_skip_notice = nullptr;
};

// A task that ends early without a page: an external link, a refused or robots-blocked URL, a
// duplicate body or a failed analysis.
struct NoPage {
  bool forbidden_by_robots = false;
  // The check of an external link was answered with a redirect to this URL (without its
  // fragment), which the crawl does not follow.
  std::optional<std::string> checked_redirect = std::nullopt;
};

// The failure of a task: its text, and whether the process's shortage of descriptors or threads,
// which ends the crawl, was why.
struct PageTaskError {
  std::string message;
  bool for_want_of_descriptors = false;
  // The page was fetched and analysed, but the shortage kept requests of its analysis from
  // their answers, and it was not stored.
  bool analysed = false;
};

// A page of the site, fetched and not a duplicate: what the steps after the fetch work on.
struct FetchedSitePage {
  std::string scheme;
  std::uint16_t status = 0;
  http::HeaderMap headers;
  std::string charset;
  std::string base_domain;
  FetchedPage fetched;
  std::optional<std::string> raw_content;
  std::string content_hash;
};

// Steps up to the HEAD request and the base domain: what the fetch needs to go ahead.
struct SitePageHead {
  std::string scheme;
  std::uint16_t status = 0;
  http::Headers headers;  // as the HEAD answer gave them
  std::string base_domain;
};

// A task that ran to its end: the links it found (for the loop to admit), whether it analysed
// a page (a page result for the loop to count), and where the page led on (a redirect's target,
// or where the browser's navigations ended), without its fragment. The loop follows a chain of
// such steps as far as browsers do.
struct PageTaskDone {
  FoundLinks links;
  bool page_result = false;
  std::optional<std::string> onward = std::nullopt;
  // The URL answered with a redirect to `onward`: no page, whatever its body.
  bool redirect = false;
  // robots.txt forbids the URL: it was not requested.
  bool forbidden_by_robots = false;
  // An external link whose check answered with a redirect to this URL, not followed.
  std::optional<std::string> checked_redirect = std::nullopt;
};

// What a task hands back: done, or its failure.
using PageTaskOutcome = std::variant<PageTaskDone, PageTaskError>;

using HeadStep = std::variant<SitePageHead, NoPage, PageTaskError>;
using FetchStep = std::variant<FetchedSitePage, NoPage, PageTaskError>;

// Whether `url` is a page of the site (the base domain or a subdomain of it, on label
// boundaries, ignoring a leading "www."), which the task fetches and analyses, rather than an
// external link, which it only checks. Without a base domain, or for a URL without a host,
// every URL is a page of the site.
bool is_site_url(std::string_view url, const std::optional<std::string>& base_domain);

// The network guard, the site test, the external-link check, robots.txt, the HEAD request and
// the base domain, in this order.
HeadStep check_page_head(const PageTaskInput& input);

// The fetch's outcome, its envelope, and the duplicate-content check.
FetchStep accept_fetched_page(const PageTaskInput& input, SitePageHead head, FetchResult fetched);

// A share of the analysis budget for a large page, taken before its body is requested, on the
// size its HEAD answer declares: a page that would wait for its analysis waits before it is
// read, so pages in line hold no bodies. Nothing when the answer declares no size or a small
// one, or a type whose body is not read; such a page takes its share once read.
std::optional<AnalysisBudget::Share> take_declared_share(const PageTaskInput& input,
                                                         const SitePageHead& head);

// The page analyzer, the fetch values, the redirect target, the analysis on this thread, the
// storage of the page, and the links for the loop (the redirect target last). The analysis
// holds a share of the budget for the page's content: `declared` when it covers it, else one
// taken now.
PageTaskOutcome analyse_site_page(const PageTaskInput& input, FetchedSitePage page,
                                  std::optional<AnalysisBudget::Share> declared = std::nullopt);

// The response header map: names in lower case, values that are not visible ASCII or tab
// emptied, the last of a repeated name kept.
http::HeaderMap page_header_map(const http::Headers& headers);

// The charset named by the first Content-Type field ("utf-8" without a usable one; may be
// empty).
std::string page_charset(const http::Headers& headers);

// The redirect target: the envelope's location, else the header map's "location", resolved against
// the page URL when both parse; the candidate as it is when not.
std::optional<std::string> redirect_target(std::string_view url, const FetchedPage& fetched,
                                           const http::HeaderMap& headers);

}  // namespace tarvelin::crawler
