// The crawl database handle: one SQLite connection behind one mutex, shared by every copy.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "quarnel/storage/database_error.h"
#include "quarnel/storage/sqlite_handle.h"

struct sqlite3;

namespace tarvelin::storage {

// Exclusive use of a crawl database connection for as long as it lives. The connection is
// opened without SQLite's own mutex, so this lock is its only guard.
class LockedConnection {
 public:
  sqlite3* get() const noexcept { return db_; }

  // The statement compiled from `sql` once for the connection's life and reused: for the fixed
  // statements that run for every page. Reset with its bindings cleared when the lease ends.
  DbResult<ReusedStatement> reused(std::string_view sql) const;

 private:
  friend class CrawlDatabase;
  using Statements = std::map<std::string, SqliteStatement, std::less<>>;
  LockedConnection(std::mutex& mutex, sqlite3* db, Statements& statements)
      : lock_(mutex), db_(db), statements_(&statements) {}

  std::unique_lock<std::mutex> lock_;
  sqlite3* db_;
  Statements* statements_;
};

class CrawlDatabase {
 public:
  // Takes the connection's mutex, waiting while another holder has it.
  LockedConnection lock() const {
    return LockedConnection(shared_->mutex, shared_->connection.get(), shared_->statements);
  }

 private:
  friend DbResult<CrawlDatabase> open_crawl_database(
      std::string_view path, std::chrono::milliseconds busy_timeout,
      const std::function<DbStatus(const std::function<DbStatus()>&)>& run_step);
  struct Shared {
    explicit Shared(SqliteConnection c) : connection(std::move(c)) {}
    std::mutex mutex;
    SqliteConnection connection;
    // Declared after the connection: every statement is finalized before it closes.
    LockedConnection::Statements statements;
  };
  explicit CrawlDatabase(SqliteConnection connection)
      : shared_(std::make_shared<Shared>(std::move(connection))) {}

  std::shared_ptr<Shared> shared_;
};

// How long a statement retries while another connection holds the file locked.
inline constexpr std::chrono::milliseconds kBusyTimeout{5000};

// Runs one step of opening the crawl database that may open files of its own (the database, its
// journal, a temporary file) and returns the step's status.
using OpenStep = std::function<DbStatus()>;
using OpenStepRunner = std::function<DbStatus(const OpenStep& step)>;

// Opens (creating when missing) the crawl database at `path`, sets the connection up (foreign
// keys, busy timeout, WAL, synchronous NORMAL) and brings the schema up to date. The path is
// used as given and may be a "file:" URI. `busy_timeout` exists for tests that meet a lock.
// `run_step`, when given, runs each step that may open files (and may run it again while it fails
// for want of a descriptor), so that a step that failed is tried again without the steps before
// it; each step can be run again. A step during which one of SQLite's opens of a file was refused
// for want of a descriptor fails as that shortage, whatever SQLite reported after it, and so does
// a connection that SQLite opened read-only for that reason.
DbResult<CrawlDatabase> open_crawl_database(std::string_view path,
                                            std::chrono::milliseconds busy_timeout = kBusyTimeout,
                                            const OpenStepRunner& run_step = {});

}  // namespace tarvelin::storage
