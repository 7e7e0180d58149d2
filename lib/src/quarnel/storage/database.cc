#include "quarnel/storage/database.h"

#include <sqlite3.h>

#include <climits>
#include <optional>
#include <string>

#include "base/descriptor_shortage.h"
#include "base/utf8.h"
#include "quarnel/log/log_facade.h"
#include "quarnel/storage/open_shortage_watch.h"
#include "quarnel/storage/schema.h"

namespace tarvelin::storage {
namespace {

constexpr std::string_view kLogTarget = "tarvelin_lib::quarnel::storage::db";

// Read-write, created when missing, URI names allowed, and no SQLite mutex: the handle's own
// mutex serialises every use of the connection.
constexpr int kOpenFlags =
    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;

bool equals_ascii_case_insensitive(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

DbResult<SqliteConnection> open_connection(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) {
    return DbError(DbError::Kind::kSqlite, "database path holds a NUL character");
  }
  if (!base::is_valid_utf8(path)) {
    return DbError(DbError::Kind::kSqlite, "database path is not valid UTF-8");
  }
  sqlite3* raw = nullptr;
  const std::string path_text(path);
  const OpenShortageWatch watch;
  const int code = sqlite3_open_v2(path_text.c_str(), &raw, kOpenFlags, nullptr);
  SqliteConnection connection(raw);
  if (code != SQLITE_OK) {
    DbError error = sqlite_error(raw, code);
    return DbError(DbError::Kind::kSqlite, error.message() + ": " + path_text, error.sqlite_code(),
                   error.descriptor_shortage());
  }
  // Refused the read-write open for want of a descriptor, SQLite opens a file that is there
  // read-only: a connection that cannot store the crawl.
  if (const int shortage = watch.shortage();
      shortage != 0 && sqlite3_db_readonly(raw, "main") == 1) {
    return DbError(DbError::Kind::kSqlite,
                   std::string(sqlite3_errstr(SQLITE_CANTOPEN)) + " (" +
                       base::descriptor_shortage_text(shortage) + "): " + path_text,
                   SQLITE_CANTOPEN, shortage);
  }
  return connection;
}

// Runs one step of the opening. A step during which SQLite's own open of a file was refused for
// want of a descriptor failed for that, whatever SQLite reports: it tells what its read-only
// retry of the file met.
DbStatus run_watched(const std::function<DbStatus()>& step) {
  const OpenShortageWatch watch;
  DbStatus status = step();
  if (status || status.error().descriptor_shortage() != 0) return status;
  const int shortage = watch.shortage();
  if (shortage == 0) return status;
  const DbError& error = status.error();
  return DbError(error.kind(),
                 error.message() + " (" + base::descriptor_shortage_text(shortage) + ")",
                 error.sqlite_code(), shortage);
}

// Debian's SQLite leaves foreign keys off by default; every connection switches them on.
DbStatus enforce_foreign_keys(sqlite3* db) {
  if (auto set = execute(db, "PRAGMA foreign_keys=ON"); !set) return set;
  int enabled = 0;
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FKEY, -1, &enabled);
  if (enabled != 1) {
    return DbError(DbError::Kind::kSqlite, "foreign key enforcement is not available");
  }
  return {};
}

// The journal mode in force after asking for WAL.
DbResult<std::string> request_wal(sqlite3* db) {
  auto statement = SqliteStatement::prepare(db, "PRAGMA journal_mode=WAL");
  if (!statement) return std::move(statement).error();
  auto stepped = statement->step();
  if (!stepped) return std::move(stepped).error();
  if (!*stepped) return DbError(DbError::Kind::kSqlite, "the journal mode query returned no row");
  return statement->row().text(0);
}

// A connection that cannot use WAL still works, only with less concurrency: warn and go on.
// A switch that met a file it could not open for want of a descriptor fails the open instead,
// so that it can be tried again once one is free.
DbStatus switch_to_wal(sqlite3* db) {
  const OpenShortageWatch watch;
  auto mode = request_wal(db);
  if (!mode) {
    if (mode.error().descriptor_shortage() != 0 || watch.shortage() != 0) {
      return std::move(mode).error();
    }
    log_record(LogLevel::kWarn, kLogTarget,
               "could not switch the crawl database to WAL: " + mode.error().message());
  } else if (!equals_ascii_case_insensitive(*mode, "wal")) {
    log_record(LogLevel::kWarn, kLogTarget,
               "SQLite kept journal mode '" + *mode + "' instead of WAL");
  }
  return {};
}

}  // namespace

DbResult<ReusedStatement> LockedConnection::reused(std::string_view sql) const {
  auto found = statements_->find(sql);
  if (found == statements_->end()) {
    auto statement = SqliteStatement::prepare(db_, sql);
    if (!statement) return std::move(statement).error();
    found = statements_->emplace(std::string(sql), std::move(statement).value()).first;
  }
  return ReusedStatement(found->second);
}

DbResult<CrawlDatabase> open_crawl_database(std::string_view path,
                                            std::chrono::milliseconds busy_timeout,
                                            const OpenStepRunner& run_step) {
  const auto run = [&run_step](const OpenStep& step) {
    const OpenStep watched = [&step] { return run_watched(step); };
    return run_step ? run_step(watched) : watched();
  };
  std::optional<SqliteConnection> connection;
  const DbStatus opened = run([&connection, path]() -> DbStatus {
    auto attempt = open_connection(path);
    if (!attempt) return std::move(attempt).error();
    connection.emplace(std::move(attempt).value());
    return {};
  });
  if (!opened) return opened.error();
  sqlite3* db = connection->get();

  if (auto enforced = enforce_foreign_keys(db); !enforced) return std::move(enforced).error();

  const auto timeout_ms = std::min<std::chrono::milliseconds::rep>(busy_timeout.count(), INT_MAX);
  if (const int code = sqlite3_busy_timeout(db, static_cast<int>(timeout_ms)); code != SQLITE_OK) {
    return sqlite_error(db, code);
  }

  if (auto wal = run([db] { return switch_to_wal(db); }); !wal) return std::move(wal).error();

  if (auto synchronous = execute(db, "PRAGMA synchronous=NORMAL"); !synchronous) {
    return std::move(synchronous).error();
  }

  CrawlDatabase database(std::move(*connection));
  if (auto schema = run([&database] { return init_schema(database); }); !schema) {
    return std::move(schema).error();
  }
  return database;
}

}  // namespace tarvelin::storage
