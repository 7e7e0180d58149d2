// Writing what a crawl database's write-ahead log holds into the database file.
#pragma once

#include <cstdint>

#include "quarnel/storage/database.h"
#include "quarnel/storage/database_error.h"

namespace tarvelin::storage {

struct WalCheckpoint {
  std::int64_t log_frames = 0;           // pages in the log
  std::int64_t checkpointed_frames = 0;  // of those, now in the database file
};

// A passive checkpoint: copies every page of the log that no reader of an older state still
// needs, waiting for no one. SQLite also checkpoints after a commit once the log is long, but
// while another connection (an export, a question about a stored crawl) reads, it cannot get
// past that reader, and the log grows with everything written meanwhile; the first commit after
// the reader is gone then copies all of it.
DbResult<WalCheckpoint> checkpoint_wal(const CrawlDatabase& database);

}  // namespace tarvelin::storage
