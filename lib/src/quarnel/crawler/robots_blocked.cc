/*
 * Logs the refused page and, while both slots are filled, stores a page row and then a warnings
 * record tied to that row. The order is fixed, since the record needs the id that the first insert
 * returns. A failed page insert ends the work, whereas a failed record insert leaves the page row
 * in place.
 */
#include "quarnel/crawler/robots_blocked.h"

#include <nlohmann/json.hpp>

#include "base/version.h"
#include "quarnel/i18n/keyed_log.h"
#include "quarnel/issues/warning_output.h"
#include "quarnel/issues/warning_output_json.h"
#include "quarnel/storage/analyzer_output_record.h"
#include "quarnel/storage/page_record.h"
#include "quarnel/storage/statements_pages.h"

namespace tarvelin::crawler {
namespace {
constexpr IssueRule kRobotsBlockedIssues[] = {
    {"crawl.blocked_by_robots_txt", Severity::kMedium},
};
constexpr std::string_view kRobotsBlockedMessages[] = {"log.robots_blocked", "log.database_error"};
}  // namespace

// The header's extern declaration gives this constexpr table external linkage; without that
// include it would be local to this source.
constexpr CheckTable kRobotsBlockedTable = {
    "robots.txt refusal", {}, kRobotsBlockedIssues, kRobotsBlockedMessages};

namespace {

void log_database_error(std::string_view url, const storage::DbError& error) {
  log_error_with("log.database_error", {{"url", url}, {"error", error.message()}});
}

}  // namespace

void record_robots_blocked(std::string_view url, const SharedSlot<storage::CrawlDatabase>& database,
                           const SharedSlot<std::string>& session_id, std::string_view crawl_config,
                           const std::optional<std::string>& segment_name) {
  log_warn_with("log.robots_blocked", {{"url", url}});
  // Both locks are taken before the slots are tested and last until the function returns, so the
  // database reference and the session id stay valid through both inserts.
  const auto database_lock = database.read();
  const auto session_lock = session_id.read();
  if (!*database_lock || !*session_lock) return;
  const storage::CrawlDatabase& db = **database_lock;

  const auto page =
      storage::PageRecord::create(std::string(url), {}, {}, {}, 0, std::string(crawl_config),
                                  kLibraryVersion, std::nullopt, std::nullopt, segment_name);
  const auto page_id = storage::insert_page(db, page, **session_lock);
  if (!page_id) {
    log_database_error(url, page_id.error());
    return;
  }
  // Declared outside the try so that the insert runs after it and the catch covers just the
  // building of the JSON. The catch returns, so the record is set whenever the insert is reached.
  std::optional<storage::AnalyzerOutputRecord> record;
  try {
    nlohmann::json issues = nlohmann::json::array();
    issues.push_back(make_warning("crawl.blocked_by_robots_txt", {{"url", url}}));
    record = storage::AnalyzerOutputRecord::create(*page_id, "warnings", issues);
  } catch (const nlohmann::json::exception&) {
    return;  // a text that JSON cannot carry: the page row stays without its issue
  }
  const auto output = storage::insert_analyzer_output(db, *record);
  if (!output) log_database_error(url, output.error());
}

}  // namespace tarvelin::crawler
