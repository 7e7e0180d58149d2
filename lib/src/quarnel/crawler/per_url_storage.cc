#include "quarnel/crawler/per_url_storage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/time.h"
#include "base/version.h"
#include "quarnel/crawler/crawl_config_text.h"
#include "quarnel/i18n/keyed_log.h"
#include "quarnel/issues/warning_json.h"
#include "quarnel/log/log_facade.h"
#include "quarnel/page/page_output_assembly.h"
#include "quarnel/storage/analyzer_output_record.h"
#include "quarnel/storage/statements_pages.h"

namespace tarvelin::crawler {
namespace {

// The internal links, then the external ones, as a compact JSON array; none when a link
// cannot be written as JSON.
std::optional<std::string> outgoing_links(const PageAnalyzer& analyzer) {
  try {
    nlohmann::json links = nlohmann::json::array();
    for (const std::string& link : analyzer.resources.internal_links) links.push_back(link);
    for (const std::string& link : analyzer.resources.external_links) links.push_back(link);
    return links.dump();
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

// The page's "complete_analysis" output, written straight in its stored form (a generic value
// built only to be written again would cost a parse per page).
storage::AnalyzerOutputRecord complete_analysis_output(const PageAnalyzer& analyzer) {
  storage::AnalyzerOutputRecord record;
  record.analyzer_name = "complete_analysis";
  record.output_data = page_output_stored_json_text(analyzer);
  record.created_at = base::now_rfc3339_utc();
  return record;
}

// The page's "complete_analysis" output and, when it has warnings, its "warnings"; an output
// that cannot be built is left out.
std::vector<storage::AnalyzerOutputRecord> page_outputs(const PageAnalyzer& analyzer) {
  std::vector<storage::AnalyzerOutputRecord> outputs;
  try {
    outputs.push_back(complete_analysis_output(analyzer));
  } catch (const std::exception&) {
  }
  if (analyzer.warnings.empty()) return outputs;
  try {
    outputs.push_back(storage::AnalyzerOutputRecord::create(
        0, "warnings", warning_outputs_to_value(analyzer.warnings)));
  } catch (const std::exception&) {
  }
  return outputs;
}

}  // namespace

void store_site_page(const PageTaskInput& input, const FetchedSitePage& page,
                     const PageAnalyzer& analyzer) {
  const auto database = input.session.database->read();
  const auto session_id = input.session.session_id->read();
  if (!*database || !*session_id) {
    log_error_with("log.database_not_initialized", {{"url", input.url}});
    return;
  }
  const auto row = storage::PageRecord::create(
      analyzer.url(), page.fetched.content, {}, page.headers, page.status,
      crawl_config_text(input.concurrent_requests, input.analyzer_settings->disable_external_links),
      kLibraryVersion, analyzer.redirected_to, outgoing_links(analyzer),
      segment_for_url(*input.segments, analyzer.url()));
  // The outputs are built before the connection is taken, so other tasks store meanwhile.
  const auto page_id =
      storage::insert_page_with_outputs(**database, row, **session_id, page_outputs(analyzer));
  if (!page_id) {
    log_error_with("log.database_error",
                   {{"url", input.url}, {"error", page_id.error().message()}});
    return;
  }
  input.stored_pages->fetch_add(1);
  if (log_enabled(LogLevel::kInfo)) {
    log_record(LogLevel::kInfo, kUrlProcessingLogTarget,
               "Page stored successfully with ID: " + std::to_string(*page_id));
  }
}

}  // namespace tarvelin::crawler
