// The crawl database handle: one SQLite connection behind one mutex, shared by every copy.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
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

 private:
  friend class CrawlDatabase;
  LockedConnection(std::mutex& mutex, sqlite3* db) : lock_(mutex), db_(db) {}

  std::unique_lock<std::mutex> lock_;
  sqlite3* db_;
};

class CrawlDatabase {
 public:
  // Takes the connection's mutex, waiting while another holder has it.
  LockedConnection lock() const {
    return LockedConnection(shared_->mutex, shared_->connection.get());
  }

 private:
  friend DbResult<CrawlDatabase> open_crawl_database(std::string_view path,
                                                     std::chrono::milliseconds busy_timeout);
  struct Shared {
    explicit Shared(SqliteConnection c) : connection(std::move(c)) {}
    std::mutex mutex;
    SqliteConnection connection;
  };
  explicit CrawlDatabase(SqliteConnection connection)
      : shared_(std::make_shared<Shared>(std::move(connection))) {}

  std::shared_ptr<Shared> shared_;
};

// How long a statement retries while another connection holds the file locked.
inline constexpr std::chrono::milliseconds kBusyTimeout{5000};

// Opens (creating when missing) the crawl database at `path`, sets the connection up (foreign
// keys, busy timeout, WAL, synchronous NORMAL) and brings the schema up to date. The path is
// used as given and may be a "file:" URI. `busy_timeout` exists for tests that meet a lock.
DbResult<CrawlDatabase> open_crawl_database(std::string_view path,
                                            std::chrono::milliseconds busy_timeout = kBusyTimeout);

}  // namespace tarvelin::storage
