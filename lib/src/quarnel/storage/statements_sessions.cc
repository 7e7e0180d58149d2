/*
 * Creates, closes, reads and lists crawl sessions, and records their segments and the job that ran
 * them. A session starts as a crawl_metadata row and is closed by an update that writes its end
 * time and total together. That end time steers the listing with stored pages: while it is NULL
 * the pages are counted, afterwards the recorded total is used. Each function locks the connection
 * and runs one statement.
 */
#include "quarnel/storage/statements_sessions.h"

#include <string>

#include "base/time.h"
#include "quarnel/storage/site_findings.h"
#include "quarnel/storage/statements_protocol.h"

namespace tarvelin::storage {

DbResult<std::int64_t> insert_crawl_metadata(const CrawlDatabase& database,
                                             const CrawlMetadataRecord& record) {
  const LockedConnection connection = database.lock();
  return insert_row(connection,
                    "INSERT INTO crawl_metadata (crawl_session_id, start_url, start_time, "
                    "end_time, total_pages, app_version, crawl_config)\n"
                    "             VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                    record.crawl_session_id, record.start_url, record.start_time, record.end_time,
                    record.total_pages, record.app_version, record.crawl_config);
}

// Both columns change in one UPDATE, so no listing can see an end time beside a total that has not
// been written yet.
DbStatus update_crawl_metadata_end(const CrawlDatabase& database, std::string_view session_id,
                                   std::string_view end_time, std::int32_t total_pages) {
  const LockedConnection connection = database.lock();
  auto changed = change_rows(
      connection,
      "UPDATE crawl_metadata SET end_time = ?1, total_pages = ?2 WHERE crawl_session_id = ?3",
      end_time, total_pages, session_id);
  // Only a failed statement is reported; the number of changed rows is dropped, which is why an
  // unknown session id passes as success.
  if (!changed) return std::move(changed).error();
  return {};
}

DbResult<std::optional<CrawlMetadataRecord>> get_crawl_metadata(const CrawlDatabase& database,
                                                                std::string_view session_id) {
  const LockedConnection connection = database.lock();
  return select_one<CrawlMetadataRecord>(
      connection,
      "SELECT id, crawl_session_id, start_url, start_time, end_time, total_pages, app_version, "
      "crawl_config\n"
      "             FROM crawl_metadata WHERE crawl_session_id = ?1",
      session_id);
}

// Gives total_pages exactly as stored, also for sessions that have not ended.
DbResult<std::vector<CrawlMetadataRecord>> list_crawl_sessions(const CrawlDatabase& database) {
  const LockedConnection connection = database.lock();
  return select_all<CrawlMetadataRecord>(
      connection,
      "SELECT id, crawl_session_id, start_url, start_time, end_time, total_pages, app_version, "
      "crawl_config\n"
      "             FROM crawl_metadata ORDER BY start_time DESC ");
}

// One grouped count over the pages of the unfinished sessions alone, so the finished ones, which
// are most of a file, cost nothing; the count is capped to the 32-bit column it stands in for.
DbResult<std::vector<CrawlMetadataRecord>> list_crawl_sessions_with_stored_pages(
    const CrawlDatabase& database) {
  // Built once, on the first call, because the site-finding condition is a separate constant that
  // has to be spliced in after the AND. The subquery yields at most one row per unfinished
  // session. The LEFT JOIN keeps sessions without such a row, and coalesce turns their missing
  // count into 0: an unfinished session with 12 counted pages shows 12, one with none shows 0, and
  // a finished one shows its total_pages. The CASE stands sixth, where from_row finds total_pages
  // in the other selects. Two-argument min is SQLite's scalar form, so 3000000000 pages would read
  // as 2147483647.
  static const std::string sql =
      "SELECT m.id, m.crawl_session_id, m.start_url, m.start_time, m.end_time, "
      "CASE WHEN m.end_time IS NULL THEN coalesce(s.stored, 0) ELSE m.total_pages END, "
      "m.app_version, m.crawl_config FROM crawl_metadata m LEFT JOIN (SELECT "
      "p.crawl_session_id, min(count(*), 2147483647) AS stored FROM pages p WHERE "
      "p.crawl_session_id IN (SELECT crawl_session_id FROM crawl_metadata WHERE end_time IS "
      "NULL) AND " +
      std::string(kPageIsNotSiteFindingSql) +
      " GROUP BY p.crawl_session_id) s ON s.crawl_session_id = m.crawl_session_id "
      "ORDER BY m.start_time DESC";
  const LockedConnection connection = database.lock();
  return select_all<CrawlMetadataRecord>(connection, sql);
}

DbResult<std::int64_t> insert_segment(const CrawlDatabase& database, std::string_view name,
                                      std::string_view rule, std::string_view session_id) {
  const LockedConnection connection = database.lock();
  // Taken after the lock, so time spent waiting for the mutex does not make the stamp older than
  // the insert.
  const std::string created_at = base::now_rfc3339_utc();
  return insert_row(connection,
                    "INSERT INTO segments (name, rule, crawl_session_id, created_at)\n"
                    "             VALUES (?1, ?2, ?3, ?4)",
                    name, rule, session_id, created_at);
}

// The placeholders are numbered by argument, not by place in the text: job_id is ?1 although it
// comes last in the SQL.
DbStatus update_job_session(const CrawlDatabase& database, std::string_view job_id,
                            std::string_view session_id) {
  const LockedConnection connection = database.lock();
  const std::string heartbeat_at = base::now_rfc3339_utc();
  auto changed = change_rows(connection,
                             "UPDATE jobs SET session_id = ?2, heartbeat_at = ?3 WHERE job_id = ?1",
                             job_id, session_id, heartbeat_at);
  if (!changed) return std::move(changed).error();
  return {};
}

}  // namespace tarvelin::storage
