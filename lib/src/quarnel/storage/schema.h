// The crawl database schema: seven tables, their indexes and the column migration of older
// files. Every step is guarded (IF NOT EXISTS, or the column check), so it runs on every open
// and changes nothing in a file that is already up to date.
#pragma once

#include "quarnel/storage/database.h"
#include "quarnel/storage/database_error.h"

namespace tarvelin::storage {

// Creates what is missing and migrates, under the connection's mutex. Each statement commits
// by itself; the first failure ends the sequence and what earlier steps made stays, so the
// next open retries the rest.
DbStatus init_schema(const CrawlDatabase& database);

}  // namespace tarvelin::storage
