#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "base/heap.h"
#include "base/number.h"
#include "quarnel/crawler/per_url_storage.h"
#include "quarnel/crawler/per_url_task.h"
#include "quarnel/crawler/request_crawler_fetch.h"
#include "quarnel/i18n/keyed_log.h"
#include "quarnel/log/log_facade.h"
#include "quarnel/page/page_analyzer.h"
#include "quarnel/page/page_output_assembly.h"
#include "quarnel/utils/url_helpers.h"

namespace tarvelin::crawler {
namespace {

void log_plain(const std::string& message) {
  if (log_enabled(LogLevel::kInfo)) {
    log_record(LogLevel::kInfo, kUrlProcessingLogTarget, message);
  }
}

// A page at least this large leaves enough freed memory on its thread to hand back.
constexpr std::size_t kLargePageBytes = 1024 * 1024;

// The links of an error page are its template's, not the site's, and never enter the crawl: a
// server answers every missing URL with one such page, so a relative link on it would lead one
// folder deeper at every missing URL, without end. They stay in the page's stored analysis.
bool links_enter_the_crawl(std::uint16_t status) { return status < 400; }

// A redirect answer leads on by its target alone. Its body is no page a visitor sees, and at
// most links the target again; a server could otherwise start a new chain of redirects from
// each one. A 3xx without a target (a 300 without Location) leads nowhere: a browser shows its
// body, and its links are a page's. (The browser crawler's pages are the documents its
// navigations ended at: their links are that document's.)
bool is_redirect_answer(const FetchedPage& fetched, const std::optional<std::string>& target) {
  return target && fetched.status_code && *fetched.status_code >= 300 &&
         *fetched.status_code <= 399;
}

// Hands the page's links to the loop, and where it led on: the loop knows how long the chain
// of redirects is that reached it.
void hand_over_links(const FetchedSitePage& page, const std::optional<std::string>& target,
                     bool redirect, PageTaskDone& done) {
  if (!links_enter_the_crawl(page.status)) {
    done.links.release();
    return;
  }
  if (redirect) {
    done.links.release();
    done.redirect = true;
  }
  // The crawler never sends a fragment: a target with one is the URL without it.
  if (target) done.onward = std::string(strip_fragment(*target));
}

// Analyses and stores the page. The parsed tree of a large page is gone once its analysis
// ends; its memory goes back before the stored outputs are written.
PageTaskOutcome analyse_and_store(const PageTaskInput& input, FetchedSitePage page, bool large) {
  const std::string base_url = page.scheme + "://" + page.base_domain;
  auto created =
      PageAnalyzer::create(input.url, base_url, true, true, page.charset, input.analyzer_settings);
  if (!created) return PageTaskError{created.error().message};
  PageAnalyzer& analyzer = created.value();
  analyzer.check_certificate =
      page_certificate_check(*input.analyzer_settings, input.certificate_skip_notice);
  analyzer.content_hash = page.content_hash;
  analyzer.raw_html = std::move(page.raw_content);
  analyzer.ttfb_millis = page.fetched.ttfb_millis;
  analyzer.total_load_time_millis = page.fetched.total_load_time_millis;
  const std::optional<std::string> target = redirect_target(input.url, page.fetched, page.headers);
  analyzer.redirected_to = target;
  // Only the request crawler's envelopes carry a status: a location without one is where the
  // browser's own navigations led, and the rendered document is that one.
  if (page.fetched.location && !page.fetched.status_code) analyzer.document_url = target;

  // The content moves into the analysis, which keeps it as the analysed HTML: one copy of a
  // page that may be megabytes long.
  PageAnalysisTask task{.analyzer = std::move(analyzer),
                        .headers = page.headers,
                        .html = std::move(page.fetched.content),
                        .crawl_session_id = input.session.session_id->get().value_or(""),
                        .semantic_analysis = input.enable_semantic_analysis};
  if (task.semantic_analysis) {
    // Each slot's lock is held only while its handle is copied, the model's first.
    task.embedding_generator = input.embedding_generator->get();
    task.vector_store = input.vector_store->get();
    task.text_processor = input.text_processor;
  }
  std::optional<base::Result<PageAnalyzer, PageAnalysisError>> analysed;
  try {
    analysed.emplace(run_page_analysis(std::move(task)));
  } catch (const std::exception& error) {
    return PageTaskError{error.what()};
  }
  if (!*analysed) {
    log_error_with("log.page_analysis_error",
                   {{"url", input.url}, {"error", analysed->error().message}});
    return PageTaskDone{};
  }
  // A shortage that outlasted its wait may have kept a request of the analysis (the certificate,
  // a link's check) from its answer: the page is not stored with what it lacks, and the crawl
  // ends for the shortage.
  if (input.shortage_watch.seen()) {
    return PageTaskError{
        "no descriptor came free, or no thread could start, for the requests of the page's "
        "analysis",
        true, true};
  }
  PageAnalyzer& result = analysed->value();
  log_plain("Page analysis completed for: " + input.url);
  if (large) base::release_free_heap_memory();

  std::string html = std::move(result.html).value_or(std::string());
  PageOutput output = build_page_output(std::move(result));
  analysed.reset();
  const bool redirect = is_redirect_answer(page.fetched, target);
  PageTaskDone done;
  done.links = store_site_page(input, page, std::move(html), std::move(output), redirect);
  done.page_result = true;
  log_plain("Extracted " + std::to_string(done.links.size() + (target ? 1 : 0)) +
            " links from page");
  hand_over_links(page, target, redirect, done);
  return done;
}

}  // namespace

std::optional<AnalysisBudget::Share> take_declared_share(const PageTaskInput& input,
                                                         const SitePageHead& head) {
  // A body that is not read (a large download linked from a page) needs no share up front.
  if (!is_html_or_xml_response(http::ResponseHead{head.status, head.headers, {}})) {
    return std::nullopt;
  }
  const auto length = http::find_header(head.headers, "content-length");
  if (!length) return std::nullopt;
  const std::optional<std::uint64_t> declared = base::parse_strict_u64(*length);
  if (!declared || *declared < kLargePageBytes) return std::nullopt;
  return input.analysis_budget->take(
      static_cast<std::size_t>(std::min<std::uint64_t>(*declared, SIZE_MAX)));
}

PageTaskOutcome analyse_site_page(const PageTaskInput& input, FetchedSitePage page,
                                  std::optional<AnalysisBudget::Share> declared) {
  // Held until the page is stored and its links are handed over. A share too small for what
  // arrived is given back before the right one is waited for, so no task waits holding one.
  const std::size_t size = page.fetched.content.size();
  const std::size_t reckoned = AnalysisBudget::reckoned_bytes(page.fetched.content);
  if (declared && !declared->covers(reckoned)) declared.reset();
  const AnalysisBudget::Share share =
      declared ? std::move(*declared) : input.analysis_budget->take(reckoned);
  const bool large = size >= kLargePageBytes;
  // Memory freed since the last large page (its links, this page's fetch buffers) stays with
  // the heaps of the threads that used it, where this analysis cannot reuse it: it goes back
  // first, so pages analysed one after another on different threads do not add up.
  if (large) base::release_free_heap_memory();
  PageTaskOutcome outcome = analyse_and_store(input, std::move(page), large);
  if (large) base::release_free_heap_memory();
  return outcome;
}

}  // namespace tarvelin::crawler
