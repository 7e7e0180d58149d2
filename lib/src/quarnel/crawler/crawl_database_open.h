// Opening the crawl database as the crawl starts, before its first request.
#pragma once

#include <chrono>
#include <string_view>

#include "quarnel/http/descriptor_budget.h"
#include "quarnel/storage/database.h"

namespace tarvelin::crawler {

// Opens (creating as needed) the crawl database at `db_path` as a request opens a connection:
// a shortage of descriptors waits for room in the budget's line, up to `descriptor_wait`, so
// that one that passes loses nothing. The database's files then count among what the process
// holds outside the handles. A shortage that outlasts the wait fails with SQLite's text for a
// file it cannot open, which names the shortage ("unable to open database file (too many open
// files: ...)"); any other failure is returned at once, as it came.
storage::DbResult<storage::CrawlDatabase> open_crawl_database_in_line(
    std::string_view db_path,
    std::chrono::milliseconds descriptor_wait = http::DescriptorBudget::kLongestWait);

}  // namespace tarvelin::crawler
