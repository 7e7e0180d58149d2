#include "crawl_logic/collect_field_vitals.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "crawl_logic/field_data_targets.h"
#include "crawl_logic/site_origin.h"
#include "quarnel/crawler/field_data_rows.h"
#include "quarnel/field_vitals/field_issues.h"
#include "quarnel/i18n/keyed_log.h"
#include "quarnel/storage/site_findings.h"
#include "quarnel/storage/statements_pages.h"

namespace tarvelin {
namespace {

// The crawl-configuration text of the origin's page row: it marks the row as field data.
constexpr std::string_view kPseudoPageMarker = storage::kFieldDataFindingMarker;
// The service's quota, named in the rate-limit line.
constexpr std::string_view kQueriesPerMinute = "150";

// One selected page: its URL and the row it was selected from.
struct SelectedPage {
  std::string url;
  std::int64_t row_id = 0;
};

struct Selection {
  std::vector<SelectedPage> pages;
  std::string session_id;
};

// The pages to query and a copy of the session id, both read under the slots' read locks
// (database, then session id); none without a database or a session id. A page listing that
// fails counts as no pages.
std::optional<Selection> select_pages(const crawler::SessionSlots& session,
                                      std::uint64_t url_count) {
  const auto database = session.database->read();
  const auto session_id = session.session_id->read();
  if (!database->has_value() || !session_id->has_value()) return std::nullopt;
  Selection selection;
  selection.session_id = **session_id;
  std::vector<std::string> fetched;
  // Each URL's row ids in row order: the sort keeps equal texts in their order, so the n-th
  // selected copy of a URL is its n-th row.
  std::unordered_map<std::string, std::deque<std::int64_t>> row_ids;
  // One row at a time, in the session's page order: a large crawl's pages with their HTML
  // are never all held at once.
  if (auto ids = storage::get_session_page_ids(**database, selection.session_id)) {
    for (const std::int64_t id : *ids) {
      auto row = storage::get_page_by_id(**database, id);
      if (!row || !row->has_value() || !is_ok_http_page(**row)) continue;
      fetched.push_back((*row)->url);
      row_ids[(*row)->url].push_back(id);
    }
  }
  const std::size_t limit =
      static_cast<std::size_t>(std::min<std::uint64_t>(url_count, fetched.size()));
  for (std::string& url : sort_pages_by_depth(fetched, limit)) {
    std::deque<std::int64_t>& ids = row_ids[url];
    const std::int64_t id = ids.front();
    ids.pop_front();
    selection.pages.push_back({std::move(url), id});
  }
  return selection;
}

// The origin's record goes on a new page row. A page's record goes on the row the page was
// selected from, when that row still holds the queried URL: the origin's row may carry the
// same URL as the home page, and must never receive a page's record.
void store_record(const crawler::SessionSlots& session, const std::string& session_id,
                  const CruxTarget& target, std::int64_t row_id, const FieldVitals& record) {
  const auto database = session.database->read();
  if (!database->has_value()) return;
  if (target.scope == Scope::kOrigin) {
    crawler::store_page(**database, session_id, target.url, record,
                        origin_field_vitals_issue(record), kPseudoPageMarker);
    return;
  }
  std::vector<WarningOutput> issues = field_vitals_issues(record);
  auto row = storage::get_page_by_id(**database, row_id);
  if (!row || !row->has_value() || (*row)->url != target.url) return;
  crawler::store_analyzer_outputs(**database, row_id, record, std::move(issues));
}

}  // namespace

void collect_field_vitals(const std::string& api_key, FormFactor form_factor,
                          std::uint64_t url_count, std::string_view start_url,
                          const crawler::SessionSlots& session, const FieldDataSettings& settings) {
  const CruxClient client(api_key, settings.client);
  const std::optional<std::string> origin = site_origin(start_url);
  if (!origin) return;
  std::optional<Selection> selection = select_pages(session, url_count);
  if (!selection) return;

  log_info_with("log.field_vitals_start", {{"count", std::to_string(selection->pages.size())}});
  // The origin first; then each selected page, whose row is targets[i]'s pages[i - 1].
  std::vector<CruxTarget> targets;
  targets.reserve(selection->pages.size() + 1);
  targets.push_back({Scope::kOrigin, *origin});
  for (const SelectedPage& page : selection->pages) targets.push_back({Scope::kUrl, page.url});

  std::uint64_t found = 0;
  std::uint64_t missing = 0;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (i > 0) std::this_thread::sleep_for(settings.query_interval);
    const CruxTarget& target = targets[i];
    const CruxOutcome outcome = client.query(target, form_factor);
    bool stop = false;
    switch (outcome.kind) {
      case CruxOutcome::Kind::kRecord:
        ++found;
        store_record(session, selection->session_id, target,
                     i == 0 ? 0 : selection->pages[i - 1].row_id, *outcome.record);
        break;
      case CruxOutcome::Kind::kNoData:
        ++missing;
        break;
      case CruxOutcome::Kind::kFailed:
        log_warn_with("log.field_vitals_failed", {{"url", target.url}, {"error", outcome.message}});
        break;
      case CruxOutcome::Kind::kRateLimited:
        log_warn_with("log.field_vitals_rate_limited",
                      {{"limit", kQueriesPerMinute}, {"done", std::to_string(found)}});
        stop = true;
        break;
      case CruxOutcome::Kind::kUnauthorized:
        log_warn_with("log.field_vitals_unauthorized", {{"error", outcome.message}});
        stop = true;
        break;
    }
    if (stop) break;
  }
  log_info_with("log.field_vitals_complete",
                {{"found", std::to_string(found)}, {"missing", std::to_string(missing)}});
}

}  // namespace tarvelin
