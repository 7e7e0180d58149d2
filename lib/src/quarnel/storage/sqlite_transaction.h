// A write transaction on a locked connection: committed explicitly, rolled back otherwise.
#pragma once

#include "quarnel/storage/database.h"
#include "quarnel/storage/database_error.h"

namespace tarvelin::storage {

class SqliteTransaction {
 public:
  // Starts with BEGIN IMMEDIATE, so a competing writer is met (and waited for, within the busy
  // timeout) before any change is made.
  static DbResult<SqliteTransaction> begin(const LockedConnection& connection);

  ~SqliteTransaction();
  SqliteTransaction(SqliteTransaction&& other) noexcept;
  SqliteTransaction& operator=(SqliteTransaction&&) = delete;
  SqliteTransaction(const SqliteTransaction&) = delete;
  SqliteTransaction& operator=(const SqliteTransaction&) = delete;

  DbStatus commit();

 private:
  explicit SqliteTransaction(const LockedConnection& connection) noexcept
      : connection_(&connection) {}

  const LockedConnection* connection_;
  bool active_ = true;
};

}  // namespace tarvelin::storage
