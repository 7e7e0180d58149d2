// Deleting a session. The rows go in one transaction, children before parents: outputs before
// the pages they belong to, and the crawl_metadata row last, since enforced foreign keys refuse
// to delete it while pages still name it. A failure anywhere rolls everything back, so a
// session is never left half deleted.
#include "quarnel/storage/sqlite_transaction.h"
#include "quarnel/storage/statements_protocol.h"
#include "quarnel/storage/statements_sessions.h"

namespace tarvelin::storage {
namespace {

constexpr std::string_view kDeleteSessionStatements[] = {
    "DELETE FROM analyzer_outputs WHERE page_id IN (SELECT id FROM pages WHERE "
    "crawl_session_id = ?1)",
    "DELETE FROM pages WHERE crawl_session_id = ?1",
    "DELETE FROM segments WHERE crawl_session_id = ?1",
    "DELETE FROM page_vectors WHERE crawl_session_id = ?1",
    "DELETE FROM serp_analysis WHERE session_id = ?1",
    "DELETE FROM crawl_metadata WHERE crawl_session_id = ?1",
};

}  // namespace

DbStatus delete_crawl_session(const CrawlDatabase& database, std::string_view session_id) {
  const LockedConnection connection = database.lock();
  auto transaction = SqliteTransaction::begin(connection);
  if (!transaction) return std::move(transaction).error();
  for (std::string_view sql : kDeleteSessionStatements) {
    if (auto deleted = change_rows(connection, sql, session_id); !deleted) {
      return std::move(deleted).error();
    }
  }
  return transaction->commit();
}

}  // namespace tarvelin::storage
