/*
 * Adds to an existing table the columns it lacks. ensure_columns reads the table's column names
 * once through existing_columns, then issues one ALTER TABLE for each listed column not among
 * them, so a second run over the same list alters nothing.
 */
#include "quarnel/storage/migration.h"

#include <set>
#include <string>

#include "quarnel/storage/sqlite_handle.h"

namespace tarvelin::storage {
namespace {

DbResult<std::set<std::string, std::less<>>> existing_columns(sqlite3* db, std::string_view table) {
  // The table name is spliced into the SQL text rather than bound, so it must stay a fixed name.
  auto statement = SqliteStatement::prepare(db, "PRAGMA table_info(" + std::string(table) + ")");
  if (!statement) return std::move(statement).error();
  std::set<std::string, std::less<>> names;
  for (;;) {
    auto stepped = statement->step();
    if (!stepped) return std::move(stepped).error();
    if (!*stepped) return names;
    // Field 1 of a table_info row is the column's name; field 0 is its position.
    auto name = statement->row().text(1);
    if (!name) return std::move(name).error();
    names.insert(std::move(name).value());
  }
}

}  // namespace

DbStatus ensure_columns(const LockedConnection& connection, std::string_view table,
                        std::span<const ColumnSpec> columns) {
  auto names = existing_columns(connection.get(), table);
  if (!names) return std::move(names).error();
  for (const ColumnSpec& column : columns) {
    if (names->contains(column.name)) continue;
    // SQLite refuses to add a NOT NULL column without a non-null default, so such a spec must
    // carry one.
    const std::string alter = "ALTER TABLE " + std::string(table) + " ADD COLUMN " +
                              std::string(column.name) + " " + std::string(column.type);
    if (auto added = execute(connection.get(), alter); !added) return added;
  }
  return {};
}

}  // namespace tarvelin::storage
