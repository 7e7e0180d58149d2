#include <exception>
#include <string>
#include <utility>

#include "quarnel/crawler/per_url_storage.h"
#include "quarnel/crawler/per_url_task.h"
#include "quarnel/i18n/keyed_log.h"
#include "quarnel/log/log_facade.h"
#include "quarnel/page/page_analyzer.h"

namespace tarvelin::crawler {
namespace {

void log_plain(const std::string& message) {
  if (log_enabled(LogLevel::kInfo)) {
    log_record(LogLevel::kInfo, kUrlProcessingLogTarget, message);
  }
}

}  // namespace

PageTaskOutcome analyse_site_page(const PageTaskInput& input, FetchedSitePage page) {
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

  PageAnalysisTask task{std::move(analyzer),  page.headers,
                        page.fetched.content, input.session.session_id->get().value_or(""),
                        input.vector_store,   input.enable_semantic_analysis};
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
  const PageAnalyzer& result = analysed->value();
  log_plain("Page analysis completed for: " + input.url);

  store_site_page(input, page, result);

  PageTaskDone done;
  done.links = result.resources.internal_links;
  done.links.insert(done.links.end(), result.resources.external_links.begin(),
                    result.resources.external_links.end());
  if (target) done.links.push_back(*target);
  done.page_result = true;
  log_plain("Extracted " + std::to_string(done.links.size()) + " links from page");
  return done;
}

}  // namespace tarvelin::crawler
