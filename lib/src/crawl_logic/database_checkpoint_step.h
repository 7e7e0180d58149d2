// After the page loop: the crawl's writes go from the database's write-ahead log into its file,
// as a step of their own, before the site-level steps write again.
#pragma once

#include "quarnel/crawler/session_slots.h"

namespace tarvelin {

// Logs its start, then checkpoints the session's database passively (see
// storage::checkpoint_wal): while an export or a question about a stored crawl reads the same
// file, the log keeps everything the crawl wrote, and copying it can take as long as writing it
// did. Without a database nothing happens; a failure is logged and the crawl goes on.
void checkpoint_crawl_database(const crawler::SessionSlots& session);

}  // namespace tarvelin
