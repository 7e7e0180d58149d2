#include "quarnel/storage/statements_pages.h"

#include <string>

#include "quarnel/storage/statements_protocol.h"

namespace tarvelin::storage {

namespace {

constexpr std::string_view kPageColumns =
    "SELECT id, url, html_content, request_headers, response_headers, status_code, "
    "crawl_timestamp, crawl_config, app_version, redirected_to, outgoing_links, segment_name\n"
    "             FROM pages ";

// One shared ordering, so the id list and the full read walk a session alike.
constexpr std::string_view kSessionOrder = "WHERE crawl_session_id = ?1 ORDER BY crawl_timestamp ";

struct PageIdRow {
  std::int64_t id = 0;
  static DbResult<PageIdRow> from_row(const SqliteRow& row) {
    auto id = row.int64(0);
    if (!id) return std::move(id).error();
    return PageIdRow{*id};
  }
};

}  // namespace

DbResult<std::int64_t> insert_page(const CrawlDatabase& database, const PageRecord& record,
                                   std::optional<std::string_view> session_id) {
  const LockedConnection connection = database.lock();
  return insert_row(
      connection,
      "INSERT INTO pages (url, html_content, request_headers, response_headers, status_code, "
      "crawl_timestamp, crawl_config, app_version, crawl_session_id, redirected_to, "
      "outgoing_links, segment_name)\n"
      "             VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)",
      record.url, record.html_content, record.request_headers, record.response_headers,
      record.status_code, record.crawl_timestamp, record.crawl_config, record.app_version,
      session_id, record.redirected_to, record.outgoing_links, record.segment_name);
}

DbResult<std::optional<PageRecord>> get_page_by_url(const CrawlDatabase& database,
                                                    std::string_view url,
                                                    std::string_view session_id) {
  const LockedConnection connection = database.lock();
  return select_one<PageRecord>(
      connection,
      "SELECT id, url, html_content, request_headers, response_headers, status_code, "
      "crawl_timestamp, crawl_config, app_version, redirected_to, outgoing_links, segment_name\n"
      "             FROM pages WHERE url = ?1 AND crawl_session_id = ?2",
      url, session_id);
}

DbResult<std::vector<PageRecord>> get_session_pages(const CrawlDatabase& database,
                                                    std::string_view session_id) {
  const LockedConnection connection = database.lock();
  return select_all<PageRecord>(connection, std::string(kPageColumns) + std::string(kSessionOrder),
                                session_id);
}

DbResult<std::vector<std::int64_t>> get_session_page_ids(const CrawlDatabase& database,
                                                         std::string_view session_id) {
  const LockedConnection connection = database.lock();
  auto rows = select_all<PageIdRow>(
      connection, "SELECT id FROM pages " + std::string(kSessionOrder), session_id);
  if (!rows) return std::move(rows).error();
  std::vector<std::int64_t> ids;
  ids.reserve(rows->size());
  for (const auto& row : *rows) ids.push_back(row.id);
  return ids;
}

DbResult<std::optional<PageRecord>> get_page_by_id(const CrawlDatabase& database,
                                                   std::int64_t page_id) {
  const LockedConnection connection = database.lock();
  return select_one<PageRecord>(connection, std::string(kPageColumns) + "WHERE id = ?1", page_id);
}

DbResult<std::int64_t> insert_analyzer_output(const CrawlDatabase& database,
                                              const AnalyzerOutputRecord& record) {
  const LockedConnection connection = database.lock();
  return insert_row(connection,
                    "INSERT INTO analyzer_outputs (page_id, analyzer_name, output_data, "
                    "created_at)\n"
                    "             VALUES (?1, ?2, ?3, ?4)",
                    record.page_id, record.analyzer_name, record.output_data, record.created_at);
}

DbResult<std::vector<AnalyzerOutputRecord>> get_analyzer_outputs(const CrawlDatabase& database,
                                                                 std::int64_t page_id) {
  const LockedConnection connection = database.lock();
  return select_all<AnalyzerOutputRecord>(
      connection,
      "SELECT id, page_id, analyzer_name, output_data, created_at\n"
      "             FROM analyzer_outputs WHERE page_id = ?1 ORDER BY analyzer_name ",
      page_id);
}

DbResult<std::int64_t> update_analyzer_output(const CrawlDatabase& database, std::int64_t output_id,
                                              std::string_view output_data) {
  const LockedConnection connection = database.lock();
  return change_rows(connection, "UPDATE analyzer_outputs SET output_data = ?1 WHERE id = ?2",
                     output_data, output_id);
}

}  // namespace tarvelin::storage
