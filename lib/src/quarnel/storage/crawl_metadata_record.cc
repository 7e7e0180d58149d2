/*
 * Creates and reads crawl session rows and turns a list of them into JSON text. Rows are read by
 * column position, so the query must select the columns in the order used here. Absent optional
 * values stay visible in the list as null members.
 */
#include "quarnel/storage/crawl_metadata_record.h"

#include <nlohmann/json.hpp>

#include "base/time.h"

namespace tarvelin::storage {
namespace {

template <typename T>
nlohmann::ordered_json or_null(const std::optional<T>& value) {
  if (!value.has_value()) return nullptr;
  return *value;
}

}  // namespace

CrawlMetadataRecord CrawlMetadataRecord::create(std::string crawl_session_id, std::string start_url,
                                                std::string app_version, std::string crawl_config) {
  CrawlMetadataRecord record;
  record.crawl_session_id = std::move(crawl_session_id);
  record.start_url = std::move(start_url);
  record.start_time = base::now_rfc3339_utc();
  record.app_version = std::move(app_version);
  record.crawl_config = std::move(crawl_config);
  return record;
}

DbResult<CrawlMetadataRecord> CrawlMetadataRecord::from_row(const SqliteRow& row) {
  CrawlMetadataRecord record;
  RowFields fields(row);
  fields.read(0, record.id)
      .read(1, record.crawl_session_id)
      .read(2, record.start_url)
      .read(3, record.start_time)
      .read(4, record.end_time)
      .read(5, record.total_pages)
      .read(6, record.app_version)
      .read(7, record.crawl_config);
  if (!fields.ok()) return fields.error();
  return record;
}

std::string crawl_metadata_list_json(const std::vector<CrawlMetadataRecord>& sessions) {
  // An explicit array is needed: a default-constructed value is null and would print as "null" for
  // an empty list.
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const CrawlMetadataRecord& session : sessions) {
    // Every inner pair starts with a string, so the library builds an object from the braces, and
    // ordered_json keeps the members as written. The configuration goes in as text, so {"a":1}
    // appears as "{\"a\":1}".
    list.push_back({
        {"id", or_null(session.id)},
        {"crawl_session_id", session.crawl_session_id},
        {"start_url", session.start_url},
        {"start_time", session.start_time},
        {"end_time", or_null(session.end_time)},
        {"total_pages", session.total_pages},
        {"app_version", session.app_version},
        {"crawl_config", session.crawl_config},
    });
  }
  return list.dump();
}

}  // namespace tarvelin::storage
