// Opening the crawl database as the crawl starts, before its first request.
#pragma once

#include <chrono>
#include <string_view>

#include "quarnel/http/descriptor_budget.h"
#include "quarnel/storage/database.h"

namespace tarvelin::crawler {

// Opens (creating as needed) the crawl database at `db_path` as a request opens a connection:
// a step of the opening short of descriptors (the database, its journal) waits for room in the
// budget's line, as long as something of the process finds room within `descriptor_wait`, and
// is tried again without the steps before it, so that a shortage that passes loses nothing. The
// database's files then count among what the process holds outside the handles. A shortage that
// outlasts the wait fails with SQLite's text for a file it cannot open, which names the shortage
// ("unable to open database file (too many open files: ...)"); any other failure is returned at
// once, as it came.
storage::DbResult<storage::CrawlDatabase> open_crawl_database_in_line(
    std::string_view db_path,
    std::chrono::milliseconds descriptor_wait = http::DescriptorBudget::kLongestWait);

}  // namespace tarvelin::crawler
