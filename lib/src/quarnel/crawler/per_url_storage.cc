#include "quarnel/crawler/per_url_storage.h"

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/heap.h"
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

// Bytes of stored text to reserve per byte of the HTML of a page of at least a megabyte. A page
// made of links writes some 16 (each link's record, its accessibility findings and its place in
// the link lists); twice that is room the text seldom outgrows, and untouched room costs no
// memory. The text of a smaller page grows as it needs: its copies are small.
constexpr std::size_t kStoredTextPerHtmlByte = 32;
constexpr std::size_t kReservingHtmlBytes = 1024 * 1024;

// A stored text at least this long leaves enough freed memory behind to hand back before the
// rows go to the database.
constexpr std::size_t kLargeStoredText = 8 * 1024 * 1024;

// The page's "complete_analysis" output, written straight in its stored form (a generic value
// built only to be written again would cost a parse per page). The output's growing members are
// released as they are written.
storage::AnalyzerOutputRecord complete_analysis_output(PageOutput& output, std::size_t html_size) {
  storage::AnalyzerOutputRecord record;
  record.analyzer_name = "complete_analysis";
  const std::size_t room =
      html_size >= kReservingHtmlBytes ? html_size * kStoredTextPerHtmlByte : 0;
  record.output_data = page_output_stored_text_releasing(output, room);
  record.created_at = base::now_rfc3339_utc();
  return record;
}

// The page's "complete_analysis" output and, when it has warnings, its "warnings"; an output
// that cannot be built is left out. The warnings are written first: the complete analysis
// releases them.
std::vector<storage::AnalyzerOutputRecord> page_outputs(PageOutput& output, std::size_t html_size) {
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
    outputs.push_back(complete_analysis_output(output, html_size));
  } catch (const std::exception&) {
  }
  if (warnings) outputs.push_back(std::move(*warnings));
  return outputs;
}

// The links, internal then external, packed; the output's own lists are released.
FoundLinks take_links(PageOutput& output) {
  std::size_t bytes = 0;
  for (const std::string& link : output.internal_links) bytes += link.size();
  for (const std::string& link : output.external_links) bytes += link.size();
  FoundLinks links;
  links.reserve(output.internal_links.size() + output.external_links.size(), bytes);
  for (auto* list : {&output.internal_links, &output.external_links}) {
    for (const std::string& link : *list) links.push_back(link);
    std::vector<std::string>().swap(*list);
  }
  return links;
}

}  // namespace

FoundLinks store_site_page(const PageTaskInput& input, const FetchedSitePage& page,
                           std::string html, PageOutput output, bool redirect_answer) {
  const auto database = input.session.database->read();
  const auto session_id = input.session.session_id->read();
  if (!*database || !*session_id) {
    log_error_with("log.database_not_initialized", {{"url", input.url}});
    return take_links(output);
  }
  // The outputs are built before the connection is taken, so other tasks store meanwhile, and
  // before the page row, whose links text would otherwise be held beside the page result.
  std::vector<storage::AnalyzerOutputRecord> outputs = page_outputs(output, html.size());
  auto row = storage::PageRecord::create(
      output.url, std::move(html), {}, page.headers, page.status,
      crawl_config_text(input.concurrent_requests, input.analyzer_settings->disable_external_links),
      kLibraryVersion, output.redirected_to, outgoing_links(output),
      segment_for_url(*input.segments, output.url));
  FoundLinks found = take_links(output);
  output = PageOutput();
  // The database copies the text once more into its record as it inserts it: what the page's
  // result and its scattered link strings held goes back first.
  if (!outputs.empty() && outputs.front().output_data.size() >= kLargeStoredText) {
    base::release_free_heap_memory();
  }
  const auto page_id = storage::insert_page_with_outputs(**database, std::move(row), **session_id,
                                                         std::move(outputs));
  if (!page_id) {
    log_error_with("log.database_error",
                   {{"url", input.url}, {"error", page_id.error().message()}});
    return found;
  }
  input.stored_pages->fetch_add(1);
  if (!redirect_answer) input.stored_site_pages->fetch_add(1);
  if (log_enabled(LogLevel::kInfo)) {
    log_record(LogLevel::kInfo, kUrlProcessingLogTarget,
               "Page stored successfully with ID: " + std::to_string(*page_id));
  }
  return found;
}

}  // namespace tarvelin::crawler
