#include "quarnel/crawler/crawl_database_open.h"

#include <string>
#include <utility>

#include "base/descriptor_shortage.h"
#include "quarnel/http/attempt_in_line.h"

namespace tarvelin::crawler {

storage::DbResult<storage::CrawlDatabase> open_crawl_database_in_line(
    std::string_view db_path, std::chrono::milliseconds descriptor_wait) {
  auto opened = http::attempt_in_line([db_path] { return storage::open_crawl_database(db_path); },
                                      [](const storage::DbResult<storage::CrawlDatabase>& failed) {
                                        return failed.error().descriptor_shortage();
                                      },
                                      descriptor_wait);
  if (opened.result) return std::move(*opened.result);
  return storage::DbError(
      storage::DbError::Kind::kSqlite,
      "unable to open database file (" + base::descriptor_shortage_text(opened.shortage) + ")", 0,
      opened.shortage);
}

}  // namespace tarvelin::crawler
