#include "quarnel/crawler/crawl_database_open.h"

#include <string>
#include <utility>

#include "base/descriptor_shortage.h"
#include "quarnel/http/attempt_in_line.h"

namespace tarvelin::crawler {

storage::DbResult<storage::CrawlDatabase> open_crawl_database_in_line(
    std::string_view db_path, std::chrono::milliseconds descriptor_wait) {
  // Each step waits on its own: where a host takes back what the process frees, a moment's room
  // holds one step, not the whole opening.
  const auto in_line = [descriptor_wait](const storage::OpenStep& step) -> storage::DbStatus {
    auto ran = http::attempt_in_line(
        step, [](const storage::DbStatus& failed) { return failed.error().descriptor_shortage(); },
        descriptor_wait);
    if (ran.result) return std::move(*ran.result);
    return storage::DbError(
        storage::DbError::Kind::kSqlite,
        "unable to open database file (" + base::descriptor_shortage_text(ran.shortage) + ")", 0,
        ran.shortage);
  };
  return storage::open_crawl_database(db_path, storage::kBusyTimeout, in_line);
}

}  // namespace tarvelin::crawler
