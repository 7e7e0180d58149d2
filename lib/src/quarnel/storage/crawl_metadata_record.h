// One crawl session: a row of `crawl_metadata`, and the JSON form of the stored-crawl list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quarnel/storage/database_error.h"
#include "quarnel/storage/sqlite_row.h"

namespace tarvelin::storage {

struct CrawlMetadataRecord {
  std::optional<std::int64_t> id;
  std::string crawl_session_id;
  std::string start_url;
  std::string start_time;
  std::optional<std::string> end_time;  // absent until the session is closed
  std::int32_t total_pages = 0;
  std::string app_version;
  std::string crawl_config;  // JSON text of the configuration summary

  // A new, open session stamped now: no end time, no pages.
  static CrawlMetadataRecord create(std::string crawl_session_id, std::string start_url,
                                    std::string app_version, std::string crawl_config);

  // Reads the columns id, crawl_session_id, start_url, start_time, end_time, total_pages,
  // app_version, crawl_config.
  static DbResult<CrawlMetadataRecord> from_row(const SqliteRow& row);
};

// The compact JSON array of the sessions, one object each with the members "id",
// "crawl_session_id", "start_url", "start_time", "end_time", "total_pages", "app_version" and
// "crawl_config" in this order (absent values as null, the configuration as a string).
// "[]" for no sessions. Throws nlohmann's error for text that is not UTF-8.
std::string crawl_metadata_list_json(const std::vector<CrawlMetadataRecord>& sessions);

}  // namespace tarvelin::storage
