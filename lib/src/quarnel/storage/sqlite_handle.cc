/*
 * Compiles, binds and steps SQLite statements, turning failure codes into DbError values. A
 * statement goes from prepare through the binds to step, run, run_insert or run_update, and reset
 * readies it for another round. It owns its compiled statement but borrows the connection, which
 * it needs for error texts, row ids and change counts. Those belong to the connection as a whole,
 * so they are read right after the call they describe.
 */
#include "quarnel/storage/sqlite_handle.h"

#include <sqlite3.h>

#include <climits>
#include <string>
#include <utility>

#include "base/descriptor_shortage.h"

namespace tarvelin::storage {

DbError sqlite_error(sqlite3* db, int code) {
  // The connection's message describes its latest failure; without a connection only the
  // code's generic text is known.
  const char* message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  const int extended = db != nullptr ? sqlite3_extended_errcode(db) : code;
  std::string text = message != nullptr ? message : sqlite3_errstr(code);
  // A file that could not be opened for want of a descriptor reads as any other file SQLite
  // cannot open; the error of its system call tells.
  const int primary = extended & 0xff;
  int shortage = 0;
  // An extended code keeps its primary code in the low byte: SQLITE_IOERR_READ is 266, and 266 &
  // 0xff gives 10, SQLITE_IOERR. After other failures the system error could be left over from an
  // unrelated call, so it is not consulted.
  if (db != nullptr && (primary == SQLITE_CANTOPEN || primary == SQLITE_IOERR)) {
    const int system_error = sqlite3_system_errno(db);
    if (base::is_descriptor_shortage(system_error)) {
      shortage = system_error;
      text += " (" + base::descriptor_shortage_text(system_error) + ")";
    }
  }
  return DbError(DbError::Kind::kSqlite, std::move(text), extended, shortage);
}

// Null, as left by a move, is accepted. With statements still unfinalized, sqlite3_close_v2 defers
// the real close, so a statement may be destroyed after its connection.
SqliteConnection::~SqliteConnection() { sqlite3_close_v2(db_); }

SqliteConnection& SqliteConnection::operator=(SqliteConnection&& other) noexcept {
  // Without this check a self-move would close the handle and then store the closed pointer again.
  if (this != &other) {
    sqlite3_close_v2(db_);
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

DbResult<SqliteStatement> SqliteStatement::prepare(sqlite3* db, std::string_view sql) {
  if (sql.size() > INT_MAX) return DbError(DbError::Kind::kSqlite, "statement text too long");
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  const int code = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, &tail);
  if (code != SQLITE_OK) {
    // A failed compile leaves stmt null, so this does nothing and the connection's message is
    // still the compile error when sqlite_error reads it.
    sqlite3_finalize(stmt);
    return sqlite_error(db, code);
  }
  // Blank or comment-only text compiles with SQLITE_OK but yields no statement.
  if (stmt == nullptr) return DbError(DbError::Kind::kSqlite, "empty statement text");
  SqliteStatement statement(db, stmt);
  // For "SELECT 1; SELECT 2" tail points behind the first semicolon, short of the end; `statement`
  // already owns the compiled part and finalizes it on this return.
  if (tail != sql.data() + sql.size()) {
    return DbError(DbError::Kind::kSqlite, "statement text holds more than one statement");
  }
  return statement;
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(stmt_); }

int SqliteStatement::parameter_count() const noexcept {
  return sqlite3_bind_parameter_count(stmt_);
}

bool SqliteStatement::is_read_only() const noexcept { return sqlite3_stmt_readonly(stmt_) != 0; }

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(stmt_);
    db_ = other.db_;
    stmt_ = std::exchange(other.stmt_, nullptr);
  }
  return *this;
}

DbStatus SqliteStatement::bind_text(int index, std::string_view text) {
  const int code =
      sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
  if (code != SQLITE_OK) return sqlite_error(db_, code);
  return {};
}

DbStatus SqliteStatement::bind_optional_text(int index, std::optional<std::string_view> text) {
  if (text.has_value()) return bind_text(index, *text);
  const int code = sqlite3_bind_null(stmt_, index);
  if (code != SQLITE_OK) return sqlite_error(db_, code);
  return {};
}

DbStatus SqliteStatement::bind_int64(int index, std::int64_t value) {
  const int code = sqlite3_bind_int64(stmt_, index, value);
  if (code != SQLITE_OK) return sqlite_error(db_, code);
  return {};
}

DbStatus SqliteStatement::bind_int32(int index, std::int32_t value) {
  const int code = sqlite3_bind_int(stmt_, index, value);
  if (code != SQLITE_OK) return sqlite_error(db_, code);
  return {};
}

DbResult<bool> SqliteStatement::step() {
  // Callers stop at the first false: stepping a finished statement again would start it over.
  const int code = sqlite3_step(stmt_);
  if (code == SQLITE_ROW) return true;
  if (code == SQLITE_DONE) return false;
  return sqlite_error(db_, code);
}

DbStatus SqliteStatement::run() {
  // A statement that yields rows (a PRAGMA that answers) is stepped until it is done.
  for (;;) {
    auto stepped = step();
    if (!stepped) return std::move(stepped).error();
    if (!*stepped) return {};
  }
}

void SqliteStatement::reset() noexcept {
  // The result is ignored because sqlite3_reset repeats the last step's failure, which step() has
  // already returned.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

DbResult<std::int64_t> SqliteStatement::run_insert() {
  if (auto done = run(); !done) return std::move(done).error();
  return static_cast<std::int64_t>(sqlite3_last_insert_rowid(db_));
}

DbResult<std::int64_t> SqliteStatement::run_update() {
  if (auto done = run(); !done) return std::move(done).error();
  // A DELETE that matches nothing gives 0. Statements other than INSERT, UPDATE and DELETE leave
  // the count of an earlier one in place.
  return static_cast<std::int64_t>(sqlite3_changes64(db_));
}

}  // namespace tarvelin::storage
