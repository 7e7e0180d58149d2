#include "quarnel/crawler/per_url_storage.h"

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/json/json_text_writer.h"
#include "base/time.h"
#include "base/version.h"
#include "quarnel/crawler/crawl_config_text.h"
#include "quarnel/i18n/keyed_log.h"
#include "quarnel/issues/warning_json.h"
#include "quarnel/log/log_facade.h"
#include "quarnel/page_result/page_output_json.h"
#include "quarnel/storage/analyzer_output_record.h"
#include "quarnel/storage/statements_pages.h"

namespace tarvelin::crawler {
namespace {

// The internal links, then the external ones, as a compact JSON array, written straight to
// text: a page may hold hundreds of thousands of links.
std::string outgoing_links(const PageOutput& output) {
  std::size_t size = 2;
  for (const std::string& link : output.internal_links) size += link.size() + 3;
  for (const std::string& link : output.external_links) size += link.size() + 3;
  std::string text;
  text.reserve(size);
  text += '[';
  for (const auto* links : {&output.internal_links, &output.external_links}) {
    for (const std::string& link : *links) {
      if (text.size() > 1) text += ',';
      append_json_string(text, link);
    }
  }
  text += ']';
  return text;
}

// The page's "complete_analysis" output, written straight in its stored form (a generic value
// built only to be written again would cost a parse per page). The output's growing members are
// released as they are written.
storage::AnalyzerOutputRecord complete_analysis_output(PageOutput& output) {
  storage::AnalyzerOutputRecord record;
  record.analyzer_name = "complete_analysis";
  record.output_data = page_output_stored_text_releasing(output);
  record.created_at = base::now_rfc3339_utc();
  return record;
}

// The page's "complete_analysis" output and, when it has warnings, its "warnings"; an output
// that cannot be built is left out. The warnings are written first: the complete analysis
// releases them.
std::vector<storage::AnalyzerOutputRecord> page_outputs(PageOutput& output) {
  std::optional<storage::AnalyzerOutputRecord> warnings;
  if (!output.warnings.empty()) {
    try {
      warnings = storage::AnalyzerOutputRecord::create(0, "warnings",
                                                       warning_outputs_to_value(output.warnings));
    } catch (const std::exception&) {
    }
  }
  std::vector<storage::AnalyzerOutputRecord> outputs;
  try {
    outputs.push_back(complete_analysis_output(output));
  } catch (const std::exception&) {
  }
  if (warnings) outputs.push_back(std::move(*warnings));
  return outputs;
}

std::vector<std::string> take_links(PageOutput& output) {
  std::vector<std::string> links = std::move(output.internal_links);
  links.insert(links.end(), std::make_move_iterator(output.external_links.begin()),
               std::make_move_iterator(output.external_links.end()));
  return links;
}

}  // namespace

std::vector<std::string> store_site_page(const PageTaskInput& input, const FetchedSitePage& page,
                                         std::string html, PageOutput output) {
  const auto database = input.session.database->read();
  const auto session_id = input.session.session_id->read();
  if (!*database || !*session_id) {
    log_error_with("log.database_not_initialized", {{"url", input.url}});
    return take_links(output);
  }
  const auto row = storage::PageRecord::create(
      output.url, std::move(html), {}, page.headers, page.status,
      crawl_config_text(input.concurrent_requests, input.analyzer_settings->disable_external_links),
      kLibraryVersion, output.redirected_to, outgoing_links(output),
      segment_for_url(*input.segments, output.url));
  // The outputs are built before the connection is taken, so other tasks store meanwhile.
  std::vector<storage::AnalyzerOutputRecord> outputs = page_outputs(output);
  std::vector<std::string> found = take_links(output);
  output = PageOutput();
  const auto page_id =
      storage::insert_page_with_outputs(**database, row, **session_id, std::move(outputs));
  if (!page_id) {
    log_error_with("log.database_error",
                   {{"url", input.url}, {"error", page_id.error().message()}});
    return found;
  }
  input.stored_pages->fetch_add(1);
  if (log_enabled(LogLevel::kInfo)) {
    log_record(LogLevel::kInfo, kUrlProcessingLogTarget,
               "Page stored successfully with ID: " + std::to_string(*page_id));
  }
  return found;
}

}  // namespace tarvelin::crawler
