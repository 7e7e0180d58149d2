#include <cstddef>
#include <exception>
#include <string>
#include <utility>

#include "base/heap.h"
#include "quarnel/crawler/per_url_storage.h"
#include "quarnel/crawler/per_url_task.h"
#include "quarnel/i18n/keyed_log.h"
#include "quarnel/log/log_facade.h"
#include "quarnel/page/page_analyzer.h"
#include "quarnel/page/page_output_assembly.h"

namespace tarvelin::crawler {
namespace {

void log_plain(const std::string& message) {
  if (log_enabled(LogLevel::kInfo)) {
    log_record(LogLevel::kInfo, kUrlProcessingLogTarget, message);
  }
}

// A page at least this large leaves enough freed memory on its thread to hand back.
constexpr std::size_t kLargePageBytes = 1024 * 1024;

// Analyses and stores the page. The parsed tree of a large page is gone once its analysis
// ends; its memory goes back before the stored outputs are written.
PageTaskOutcome analyse_and_store(const PageTaskInput& input, FetchedSitePage page, bool large) {
  const std::string base_url = page.scheme + "://" + page.base_domain;
  auto created =
      PageAnalyzer::create(input.url, base_url, true, true, page.charset, input.analyzer_settings);
  if (!created) return PageTaskError{created.error().message};
  PageAnalyzer& analyzer = created.value();
  analyzer.content_hash = page.content_hash;
  analyzer.raw_html = std::move(page.raw_content);
  analyzer.ttfb_millis = page.fetched.ttfb_millis;
  analyzer.total_load_time_millis = page.fetched.total_load_time_millis;
  const std::optional<std::string> target = redirect_target(input.url, page.fetched, page.headers);
  analyzer.redirected_to = target;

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
  PageAnalyzer& result = analysed->value();
  log_plain("Page analysis completed for: " + input.url);
  if (large) base::release_free_heap_memory();

  std::string html = std::move(result.html).value_or(std::string());
  PageOutput output = build_page_output(std::move(result));
  analysed.reset();
  PageTaskDone done;
  done.links = store_site_page(input, page, std::move(html), std::move(output));
  if (target) done.links.push_back(*target);
  done.page_result = true;
  log_plain("Extracted " + std::to_string(done.links.size()) + " links from page");
  return done;
}

}  // namespace

PageTaskOutcome analyse_site_page(const PageTaskInput& input, FetchedSitePage page) {
  // Held until the page is stored and its links are handed over.
  const AnalysisBudget::Share share = input.analysis_budget->take(page.fetched.content.size());
  const bool large = page.fetched.content.size() >= kLargePageBytes;
  PageTaskOutcome outcome = analyse_and_store(input, std::move(page), large);
  if (large) base::release_free_heap_memory();
  return outcome;
}

}  // namespace tarvelin::crawler
