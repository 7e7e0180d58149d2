#include "quarnel/crawler/crawl_database_open.h"

#include <optional>
#include <string>
#include <utility>

#include "base/descriptor_shortage.h"

namespace tarvelin::crawler {

storage::DbResult<storage::CrawlDatabase> open_crawl_database_in_line(
    std::string_view db_path, std::chrono::milliseconds descriptor_wait) {
  // Ends the wait at once: only a shortage may pass.
  constexpr int kNotAShortage = -1;
  std::optional<storage::DbResult<storage::CrawlDatabase>> opened;
  const int error = http::DescriptorBudget::process().await_room(
      [&] {
        opened.emplace(storage::open_crawl_database(db_path));
        if (*opened) return 0;
        const int shortage = opened->error().descriptor_shortage();
        return shortage != 0 ? shortage : kNotAShortage;
      },
      std::chrono::steady_clock::now() + descriptor_wait);
  if (opened) return std::move(*opened);
  // Its turn never came: what waited before it held the line to the end.
  return storage::DbError(
      storage::DbError::Kind::kSqlite,
      "unable to open database file (" + base::descriptor_shortage_text(error) + ")", 0, error);
}

}  // namespace tarvelin::crawler
