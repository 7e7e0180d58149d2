/*
 * Stores crawled pages and the analyzer outputs attached to them, and reads both back by session,
 * URL or row id. Each public function locks the connection first and then hands fixed SQL and its
 * values to the shared insert, select or change steps. The two row helpers take a connection that
 * is already locked, so a single insert and the page-with-outputs transaction run the same
 * statements. Session ids travel beside the page record, not in it.
 */
#include "quarnel/storage/statements_pages.h"

#include <string>

#include "quarnel/storage/sqlite_transaction.h"
#include "quarnel/storage/statements_protocol.h"

namespace tarvelin::storage {

namespace {

// PageRecord::from_row gets these columns by position, so their order is part of its contract;
// get_page_by_url spells out the same list and has to change with it. The trailing space lets a
// WHERE clause be appended directly.
constexpr std::string_view kPageColumns =
    "SELECT id, url, html_content, request_headers, response_headers, status_code, "
    "crawl_timestamp, crawl_config, app_version, redirected_to, outgoing_links, segment_name\n"
    "             FROM pages ";

// One shared ordering, so the id list and the full read walk a session alike.
constexpr std::string_view kSessionOrder = "WHERE crawl_session_id = ?1 ORDER BY crawl_timestamp ";

// Lets select_all, which builds each element through a from_row, read a result of one column; the
// id must be column 0.
struct PageIdRow {
  std::int64_t id = 0;
  static DbResult<PageIdRow> from_row(const SqliteRow& row) {
    auto id = row.int64(0);
    if (!id) return std::move(id).error();
    return PageIdRow{*id};
  }
};

// Needs the connection locked by the caller, which may also have a transaction open on it. Values
// bind by position: session_id is the ninth, between app_version and redirected_to, although it is
// no field of the record. An absent one is stored as NULL.
DbResult<std::int64_t> insert_page_row(const LockedConnection& connection, const PageRecord& record,
                                       std::optional<std::string_view> session_id) {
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

// Trusts record.page_id as given, so a caller that has just inserted the page must fill it in
// beforehand.
DbResult<std::int64_t> insert_output_row(const LockedConnection& connection,
                                         const AnalyzerOutputRecord& record) {
  return insert_row(connection,
                    "INSERT INTO analyzer_outputs (page_id, analyzer_name, output_data, "
                    "created_at)\n"
                    "             VALUES (?1, ?2, ?3, ?4)",
                    record.page_id, record.analyzer_name, record.output_data, record.created_at);
}

}  // namespace

DbResult<std::int64_t> insert_page(const CrawlDatabase& database, const PageRecord& record,
                                   std::optional<std::string_view> session_id) {
  const LockedConnection connection = database.lock();
  return insert_page_row(connection, record, session_id);
}

// Takes the record and the outputs by value because it empties them as it goes. The transaction is
// declared after the lock and is therefore destroyed before it, so ending an uncommitted
// transaction still happens under the mutex.
DbResult<std::int64_t> insert_page_with_outputs(const CrawlDatabase& database, PageRecord record,
                                                std::optional<std::string_view> session_id,
                                                std::vector<AnalyzerOutputRecord> outputs) {
  const LockedConnection connection = database.lock();
  auto transaction = SqliteTransaction::begin(connection);
  if (!transaction) return std::move(transaction).error();
  auto page_id = insert_page_row(connection, record, session_id);
  // Leaving here skips the commit, so the transaction ends with nothing stored and no output is
  // tried.
  if (!page_id) return page_id;
  record = PageRecord();
  for (AnalyzerOutputRecord& output : outputs) {
    // Overwrites whatever page id the caller had set, since the real one exists only after the
    // page's insert.
    output.page_id = *page_id;
    // A failed row undoes only its own statement; the transaction and the page go on.
    static_cast<void>(insert_output_row(connection, output));
    // Runs for a refused output as well, so its data is released too.
    output = AnalyzerOutputRecord();
  }
  // The id is handed out only after the commit succeeds; before that it names a row that could
  // still vanish.
  if (auto committed = transaction->commit(); !committed) return std::move(committed).error();
  return page_id;
}

// A URL that differs only in a trailing slash is another page here. There is no ORDER BY, so
// should several rows match, SQLite decides which one comes first.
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
  // The joined text is a temporary that lives until the full expression ends, which covers the
  // whole read.
  return select_all<PageRecord>(connection, std::string(kPageColumns) + std::string(kSessionOrder),
                                session_id);
}

// The lock is released on return, so a page can be deleted before its id is used; get_page_by_id
// then gives an empty optional, not an error.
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
  return insert_output_row(connection, record);
}

// A page without outputs and an id that names no page both give an empty list.
DbResult<std::vector<AnalyzerOutputRecord>> get_analyzer_outputs(const CrawlDatabase& database,
                                                                 std::int64_t page_id) {
  const LockedConnection connection = database.lock();
  return select_all<AnalyzerOutputRecord>(
      connection,
      "SELECT id, page_id, analyzer_name, output_data, created_at\n"
      "             FROM analyzer_outputs WHERE page_id = ?1 ORDER BY analyzer_name ",
      page_id);
}

// Zero changed rows counts as success, so a caller that needs the output to exist must check the
// number.
DbResult<std::int64_t> update_analyzer_output(const CrawlDatabase& database, std::int64_t output_id,
                                              std::string_view output_data) {
  const LockedConnection connection = database.lock();
  return change_rows(connection, "UPDATE analyzer_outputs SET output_data = ?1 WHERE id = ?2",
                     output_data, output_id);
}

}  // namespace tarvelin::storage
