/*
 * Runs one passive checkpoint on the locked connection and reports its frame counts.
 */
#include "quarnel/storage/wal_checkpoint.h"

#include <sqlite3.h>

#include "quarnel/storage/sqlite_handle.h"

namespace tarvelin::storage {

DbResult<WalCheckpoint> checkpoint_wal(const CrawlDatabase& database) {
  const LockedConnection connection = database.lock();
  int log_frames = 0;
  int checkpointed_frames = 0;
  // A reader in the way is no error: the call still returns SQLITE_OK, with perhaps 60 of 100
  // frames copied, so callers must compare the counts.
  const int code = sqlite3_wal_checkpoint_v2(connection.get(), nullptr, SQLITE_CHECKPOINT_PASSIVE,
                                             &log_frames, &checkpointed_frames);
  if (code != SQLITE_OK) return sqlite_error(connection.get(), code);
  return WalCheckpoint{log_frames, checkpointed_frames};
}

}  // namespace tarvelin::storage
