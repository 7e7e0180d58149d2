#include "quarnel/storage/sqlite_transaction.h"

#include <sqlite3.h>

#include <utility>

#include "quarnel/storage/sqlite_handle.h"

namespace tarvelin::storage {

DbResult<SqliteTransaction> SqliteTransaction::begin(const LockedConnection& connection) {
  if (auto begun = execute(connection.get(), "BEGIN IMMEDIATE"); !begun) {
    return std::move(begun).error();
  }
  return SqliteTransaction(connection.get());
}

SqliteTransaction::SqliteTransaction(SqliteTransaction&& other) noexcept
    : db_(other.db_), active_(std::exchange(other.active_, false)) {}

SqliteTransaction::~SqliteTransaction() {
  // SQLite may already have rolled back by itself (a full disk, an I/O error).
  if (active_ && sqlite3_get_autocommit(db_) == 0) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
}

DbStatus SqliteTransaction::commit() {
  auto committed = execute(db_, "COMMIT");
  if (committed) active_ = false;
  return committed;
}

}  // namespace tarvelin::storage
