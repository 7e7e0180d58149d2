/*
 * Stores site-level findings in the crawl database under the URL of the file they concern,
 * robots.txt or llms.txt. The findings are split by key prefix, and each group that has any
 * becomes a page record with the findings attached as its analyzer output. Database errors are
 * logged and not returned, so a failure with the first group does not keep the second from being
 * tried.
 */
#include "quarnel/site_ai_readiness/site_findings_store.h"

#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/version.h"
#include "quarnel/i18n/keyed_log.h"
#include "quarnel/issues/warning_json.h"
#include "quarnel/storage/analyzer_output_record.h"
#include "quarnel/storage/page_record.h"
#include "quarnel/storage/statements_pages.h"

namespace tarvelin::ai_readiness {
namespace {

// Every key the llms.txt check issues starts with this; a new one that did not would be filed
// under robots.txt.
constexpr std::string_view kLlmsTxtKeyPrefix = "ai_readiness.llms_txt";

// Falls back to the bare path when it does not join to the root, so the row still names its file.
std::string file_url(const base::Url& site_root, std::string_view path) {
  const std::optional<base::Url> url = site_root.join(path);
  return url ? std::string(url->href()) : std::string(path);
}

void log_database_error(std::string_view url, const storage::DbError& error) {
  log_error_with("log.database_error", {{"url", url}, {"error", error.message()}});
}

void store_row(const storage::CrawlDatabase& database, const std::string& session_id,
               const std::string& url, const std::vector<WarningOutput>& findings,
               std::string_view crawl_config) {
  const storage::PageRecord page =
      storage::PageRecord::create(url, "", {}, {}, 0, std::string(crawl_config), kLibraryVersion,
                                  std::nullopt, std::nullopt, std::nullopt);
  // The page goes in first because the analyzer output refers to it by the id returned here.
  const auto page_id = storage::insert_page(database, page, session_id);
  if (!page_id) {
    log_database_error(url, page_id.error());
    return;
  }
  const auto output = storage::AnalyzerOutputRecord::create(*page_id, "warnings",
                                                            warning_outputs_to_value(findings));
  if (auto inserted = storage::insert_analyzer_output(database, output); !inserted) {
    log_database_error(url, inserted.error());
  }
}

}  // namespace

void store_ai_readiness_findings(std::vector<WarningOutput> findings, const base::Url& site_root,
                                 const std::optional<storage::CrawlDatabase>& database,
                                 const std::optional<std::string>& session_id,
                                 std::string_view crawl_config) {
  // Without findings no row is written, so a site with nothing to report leaves no trace here.
  if (findings.empty() || !database || !session_id) return;
  std::vector<WarningOutput> robots;
  std::vector<WarningOutput> llms;
  for (WarningOutput& finding : findings) {
    // The key is optional, so its presence is tested first, and a finding without one goes to the
    // robots.txt group. The test must also precede the move, which may empty the key.
    const bool about_llms = finding.key && finding.key->starts_with(kLlmsTxtKeyPrefix);
    (about_llms ? llms : robots).push_back(std::move(finding));
  }
  if (!robots.empty()) {
    store_row(*database, *session_id, file_url(site_root, "/robots.txt"), robots, crawl_config);
  }
  if (!llms.empty()) {
    store_row(*database, *session_id, file_url(site_root, "/llms.txt"), llms, crawl_config);
  }
}

}  // namespace tarvelin::ai_readiness
