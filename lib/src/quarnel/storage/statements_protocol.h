// The steps every crawl database statement follows on a locked connection: prepare the fixed
// text (once per connection for inserts, anew otherwise), bind the values by position, run, and
// read the result. Internal to the statement files.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "quarnel/storage/database.h"
#include "quarnel/storage/database_error.h"
#include "quarnel/storage/sqlite_handle.h"

namespace tarvelin::storage {

template <typename... Values>
DbResult<SqliteStatement> prepare_bound(const LockedConnection& connection, std::string_view sql,
                                        const Values&... values) {
  auto statement = SqliteStatement::prepare(connection.get(), sql);
  if (!statement) return statement;
  if (auto bound = statement->bind_all(values...); !bound) return std::move(bound).error();
  return statement;
}

// The id of the inserted row, read on the same connection while it is still locked. Inserts
// run for every page, so their statements are compiled once per connection.
template <typename... Values>
DbResult<std::int64_t> insert_row(const LockedConnection& connection, std::string_view sql,
                                  const Values&... values) {
  auto statement = connection.reused(sql);
  if (!statement) return std::move(statement).error();
  if (auto bound = (*statement)->bind_all(values...); !bound) return std::move(bound).error();
  return (*statement)->run_insert();
}

// The number of rows changed.
template <typename... Values>
DbResult<std::int64_t> change_rows(const LockedConnection& connection, std::string_view sql,
                                   const Values&... values) {
  auto statement = prepare_bound(connection, sql, values...);
  if (!statement) return std::move(statement).error();
  return statement->run_update();
}

// The first row read by Record::from_row, or nothing without a row; later rows are not read.
template <typename Record, typename... Values>
DbResult<std::optional<Record>> select_one(const LockedConnection& connection, std::string_view sql,
                                           const Values&... values) {
  auto statement = prepare_bound(connection, sql, values...);
  if (!statement) return std::move(statement).error();
  auto stepped = statement->step();
  if (!stepped) return std::move(stepped).error();
  if (!*stepped) return std::optional<Record>();
  auto record = Record::from_row(statement->row());
  if (!record) return std::move(record).error();
  return std::optional<Record>(std::move(record).value());
}

// Every row in the order SQLite yields them. The first failing step or row ends the read and
// no partial list is returned, so a damaged row never passes for a shorter table.
template <typename Record, typename... Values>
DbResult<std::vector<Record>> select_all(const LockedConnection& connection, std::string_view sql,
                                         const Values&... values) {
  auto statement = prepare_bound(connection, sql, values...);
  if (!statement) return std::move(statement).error();
  std::vector<Record> records;
  for (;;) {
    auto stepped = statement->step();
    if (!stepped) return std::move(stepped).error();
    if (!*stepped) return records;
    auto record = Record::from_row(statement->row());
    if (!record) return std::move(record).error();
    records.push_back(std::move(record).value());
  }
}

}  // namespace tarvelin::storage
