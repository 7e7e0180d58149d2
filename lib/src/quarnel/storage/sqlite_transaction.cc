#include "quarnel/storage/sqlite_transaction.h"

#include <sqlite3.h>

#include <utility>

#include "quarnel/storage/sqlite_handle.h"

namespace tarvelin::storage {

namespace {

// BEGIN and COMMIT run for every stored page, so they come from the connection's statement cache.
DbStatus run_cached(const LockedConnection& connection, std::string_view sql) {
  auto statement = connection.reused(sql);
  if (!statement) return std::move(statement).error();
  return (*statement)->run();
}

}  // namespace

DbResult<SqliteTransaction> SqliteTransaction::begin(const LockedConnection& connection) {
  if (auto begun = run_cached(connection, "BEGIN IMMEDIATE"); !begun) {
    return std::move(begun).error();
  }
  return SqliteTransaction(connection);
}

SqliteTransaction::SqliteTransaction(SqliteTransaction&& other) noexcept
    : connection_(other.connection_), active_(std::exchange(other.active_, false)) {}

SqliteTransaction::~SqliteTransaction() {
  // SQLite may already have rolled back by itself (a full disk, an I/O error).
  if (active_ && sqlite3_get_autocommit(connection_->get()) == 0) {
    sqlite3_exec(connection_->get(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
}

DbStatus SqliteTransaction::commit() {
  auto committed = run_cached(*connection_, "COMMIT");
  if (committed) active_ = false;
  return committed;
}

}  // namespace tarvelin::storage
