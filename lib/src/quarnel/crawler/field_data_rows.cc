/*
 * Writes field metrics and the warnings that come with them to the crawl database. store_page
 * first inserts a row for the origin and passes its id to store_analyzer_outputs, which adds the
 * metrics, then reads the page's stored issues, adjusts them and writes the merged list back to
 * the same output row. Failures go to the log and are not returned, so a caller cannot tell them
 * from success.
 */
#include "quarnel/crawler/field_data_rows.h"

#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/version.h"
#include "quarnel/field_vitals/lab_issue_lowering.h"
#include "quarnel/i18n/keyed_log.h"
#include "quarnel/issues/warning_json.h"
#include "quarnel/storage/analyzer_output_record.h"
#include "quarnel/storage/page_record.h"
#include "quarnel/storage/statements_pages.h"

namespace tarvelin::crawler {
namespace {

constexpr std::string_view kFieldVitalsOutput = "field_vitals";
constexpr std::string_view kWarningsOutput = "warnings";

void log_database_error(std::string_view url, const storage::DbError& error) {
  log_error_with("log.database_error", {{"url", url}, {"error", error.message()}});
}

std::optional<storage::AnalyzerOutputRecord> first_warnings_output(
    const storage::CrawlDatabase& database, std::int64_t page_id) {
  auto outputs = storage::get_analyzer_outputs(database, page_id);
  // A page whose outputs cannot be read is treated as one without outputs.
  if (!outputs) return std::nullopt;
  for (storage::AnalyzerOutputRecord& output : *outputs) {
    // An output without an id is passed over, since the later update finds its row by id. The
    // explicit move is needed because `output` is a reference, which a plain return would copy.
    if (output.analyzer_name == kWarningsOutput && output.id) return std::move(output);
  }
  return std::nullopt;
}

}  // namespace

void store_analyzer_outputs(const storage::CrawlDatabase& database, std::int64_t page_id,
                            const FieldVitals& record, std::vector<WarningOutput> warnings) {
  const auto field_output = storage::AnalyzerOutputRecord::create(
      page_id, std::string(kFieldVitalsOutput), field_vitals_to_value(record));
  // A failure here does not stop the merge below, which works from the record in memory and not
  // from this row.
  if (auto inserted = storage::insert_analyzer_output(database, field_output); !inserted) {
    log_database_error(record.key, inserted.error());
  }

  std::optional<storage::AnalyzerOutputRecord> stored = first_warnings_output(database, page_id);
  if (!stored) {
    if (warnings.empty()) return;
    const auto output = storage::AnalyzerOutputRecord::create(page_id, std::string(kWarningsOutput),
                                                              warning_outputs_to_value(warnings));
    if (auto inserted = storage::insert_analyzer_output(database, output); !inserted) {
      log_database_error(record.key, inserted.error());
    }
    return;
  }

  auto read = read_warning_outputs(stored->output_data);
  std::vector<WarningOutput> issues = read ? std::move(read).value() : std::vector<WarningOutput>{};
  // Runs before the new warnings are appended, so only stored issues can be lowered. It also runs
  // when `warnings` is empty, and the row is then rewritten with the stored issues alone.
  lower_lab_issues_passing_in_field(issues, record);
  issues.insert(issues.end(), std::make_move_iterator(warnings.begin()),
                std::make_move_iterator(warnings.end()));

  std::string text;
  write_warnings_compact(issues, text);
  if (auto updated = storage::update_analyzer_output(database, *stored->id, text); !updated) {
    log_database_error(record.key, updated.error());
  }
}

std::string origin_page_url(std::string_view origin) {
  // An origin that is empty or all slashes has no such character and gives "/"; "a.b//" has its
  // last one at index 2, so "a.b" is kept and the result is "a.b/".
  const std::size_t end = origin.find_last_not_of('/');
  std::string url(end == std::string_view::npos ? std::string_view() : origin.substr(0, end + 1));
  url += '/';
  return url;
}

void store_page(const storage::CrawlDatabase& database, std::string_view session_id,
                std::string_view origin, const FieldVitals& record,
                std::vector<WarningOutput> warnings, std::string_view crawl_config) {
  std::string url = origin_page_url(origin);
  const storage::PageRecord page =
      storage::PageRecord::create(url, "", {}, {}, 0, std::string(crawl_config), kLibraryVersion,
                                  std::nullopt, std::nullopt, std::nullopt);
  auto page_id = storage::insert_page(database, page, session_id);
  // The outputs are stored under the page's id, so without one there is nothing to attach them to.
  if (!page_id) {
    log_database_error(url, page_id.error());
    return;
  }
  store_analyzer_outputs(database, *page_id, record, std::move(warnings));
}

}  // namespace tarvelin::crawler
