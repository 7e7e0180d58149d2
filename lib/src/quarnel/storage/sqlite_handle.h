// Owning handles for a SQLite connection and a prepared statement, with positional binding.
// Values always travel as bound parameters; SQL text is never built from data.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "quarnel/storage/database_error.h"
#include "quarnel/storage/sqlite_row.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tarvelin::storage {

// The error SQLite reports for `code` on `db`, with its message as the display text.
DbError sqlite_error(sqlite3* db, int code);

class SqliteConnection {
 public:
  SqliteConnection() = default;
  explicit SqliteConnection(sqlite3* db) noexcept : db_(db) {}
  ~SqliteConnection();
  SqliteConnection(SqliteConnection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
  SqliteConnection& operator=(SqliteConnection&& other) noexcept;
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  sqlite3* get() const noexcept { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

class SqliteStatement {
 public:
  // Compiles the whole of `sql` as one statement on `db`.
  static DbResult<SqliteStatement> prepare(sqlite3* db, std::string_view sql);

  ~SqliteStatement();
  SqliteStatement(SqliteStatement&& other) noexcept
      : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)) {}
  SqliteStatement& operator=(SqliteStatement&& other) noexcept;
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  // Parameters by position, ?1 upward. The bound texts must outlive the statement's steps:
  // SQLite reads them in place instead of copying page bodies.
  DbStatus bind_text(int index, std::string_view text);
  DbStatus bind_optional_text(int index, std::optional<std::string_view> text);
  DbStatus bind_int64(int index, std::int64_t value);
  DbStatus bind_int32(int index, std::int32_t value);

  // Binds every value at ?1, ?2, ... in order: texts (anything that converts to
  // std::string_view), optional texts (NULL when absent), 32-bit and 64-bit integers.
  template <typename... Values>
  DbStatus bind_all(const Values&... values) {
    DbStatus status;
    int index = 0;
    (void)((status = bind_one(++index, values), status.ok()) && ...);
    return status;
  }

  // The number of parameters the statement text takes (its highest parameter index).
  int parameter_count() const noexcept;
  // Whether the statement leaves the database unchanged.
  bool is_read_only() const noexcept;

  // One step: true with a row available, false when the statement is done.
  DbResult<bool> step();
  // Runs the statement to completion, passing over any rows it yields (writes, DDL, pragmas).
  DbStatus run();
  // Runs an INSERT and returns the id SQLite gave the new row.
  DbResult<std::int64_t> run_insert();
  // Runs an UPDATE or DELETE and returns the number of rows it changed.
  DbResult<std::int64_t> run_update();

  // The current row; valid after step() returned true.
  SqliteRow row() const noexcept { return SqliteRow(stmt_); }

  // Back to its start, with every parameter unbound, ready to run again.
  void reset() noexcept;

 private:
  SqliteStatement(sqlite3* db, sqlite3_stmt* stmt) noexcept : db_(db), stmt_(stmt) {}

  template <typename Value>
  DbStatus bind_one(int index, const Value& value) {
    if constexpr (std::is_same_v<Value, std::optional<std::string>>) {
      if (!value) return bind_optional_text(index, std::nullopt);
      return bind_text(index, *value);
    } else if constexpr (std::is_same_v<Value, std::optional<std::string_view>>) {
      return bind_optional_text(index, value);
    } else if constexpr (std::is_same_v<Value, std::int64_t>) {
      return bind_int64(index, value);
    } else if constexpr (std::is_same_v<Value, std::int32_t>) {
      return bind_int32(index, value);
    } else {
      static_assert(std::is_convertible_v<const Value&, std::string_view>,
                    "bind texts, optional texts, 32-bit or 64-bit integers");
      return bind_text(index, value);
    }
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

// A statement its owner keeps for reuse, lent out for one run: dropping the lease resets the
// statement and clears its bindings, so it holds neither a read transaction nor a pointer to
// the texts bound for that run.
class ReusedStatement {
 public:
  explicit ReusedStatement(SqliteStatement& statement) noexcept : statement_(&statement) {}
  ~ReusedStatement() {
    if (statement_ != nullptr) statement_->reset();
  }
  ReusedStatement(ReusedStatement&& other) noexcept
      : statement_(std::exchange(other.statement_, nullptr)) {}
  ReusedStatement& operator=(ReusedStatement&&) = delete;
  ReusedStatement(const ReusedStatement&) = delete;
  ReusedStatement& operator=(const ReusedStatement&) = delete;

  SqliteStatement& operator*() const noexcept { return *statement_; }
  SqliteStatement* operator->() const noexcept { return statement_; }

 private:
  SqliteStatement* statement_;
};

// Prepares `sql`, binds `values` and runs it to completion (no result rows expected).
template <typename... Values>
DbStatus execute(sqlite3* db, std::string_view sql, const Values&... values) {
  auto statement = SqliteStatement::prepare(db, sql);
  if (!statement) return std::move(statement).error();
  if (auto bound = statement->bind_all(values...); !bound) return bound;
  return statement->run();
}

}  // namespace tarvelin::storage
