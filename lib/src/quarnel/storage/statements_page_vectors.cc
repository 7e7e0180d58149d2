/*
 * Stores page vectors, one row per URL, and reads them all back. An insert turns the vector and
 * both n-gram tables into JSON text, then replaces the URL's row inside a transaction under the
 * connection lock.
 */
#include "quarnel/storage/statements_page_vectors.h"

#include "quarnel/storage/sqlite_transaction.h"
#include "quarnel/storage/statements_protocol.h"

namespace tarvelin::storage {

DbResult<std::int64_t> insert_page_vector(const CrawlDatabase& database,
                                          const PageVectorRecord& record) {
  const LockedConnection connection = database.lock();
  // All three conversions come before the transaction, so a record that cannot be converted fails
  // without touching the table.
  auto vector = vector_json(record.vector);
  if (!vector) return std::move(vector).error();
  auto ngrams_2 = ngram_counts_json(record.ngrams_2);
  if (!ngrams_2) return std::move(ngrams_2).error();
  auto ngrams_3 = ngram_counts_json(record.ngrams_3);
  if (!ngrams_3) return std::move(ngrams_3).error();

  // The old row goes and the new one comes in one transaction; files whose table predates
  // the UNIQUE constraint on url are kept to one row per URL the same way.
  auto transaction = SqliteTransaction::begin(connection);
  if (!transaction) return std::move(transaction).error();
  // Removing no row is normal for a new URL, so the count is not looked at.
  auto removed = change_rows(connection, "DELETE FROM page_vectors WHERE url = ?1", record.url);
  if (!removed) return std::move(removed).error();
  auto id = insert_row(connection,
                       "INSERT INTO page_vectors (url, title, vector, word_count, ngrams_2, "
                       "ngrams_3, crawl_session_id, created_at)\n"
                       "             VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                       record.url, record.title, *vector, record.word_count, *ngrams_2, *ngrams_3,
                       record.crawl_session_id, record.created_at);
  // Returning without a commit lets the transaction's destructor roll back, which restores the
  // deleted row. `transaction` is declared after `connection`, so this happens while the lock is
  // still held.
  if (!id) return id;
  if (auto committed = transaction->commit(); !committed) return std::move(committed).error();
  return id;
}

// Loads the vectors of every crawl session into memory at once, in no guaranteed order.
DbResult<std::vector<PageVectorRecord>> get_all_page_vectors(const CrawlDatabase& database) {
  const LockedConnection connection = database.lock();
  return select_all<PageVectorRecord>(
      connection,
      "SELECT id, url, title, vector, word_count, ngrams_2, ngrams_3, crawl_session_id, "
      "created_at\n"
      "             FROM page_vectors ");
}

}  // namespace tarvelin::storage
