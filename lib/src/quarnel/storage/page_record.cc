/*
 * Builds page records from two sides: create fills one from the values of a fetched page, from_row
 * from a query row. Header maps are turned into JSON text in create and stay text when a row is
 * read, so from_row parses no JSON.
 */
#include "quarnel/storage/page_record.h"

#include <nlohmann/json.hpp>

#include "base/time.h"

namespace tarvelin::storage {
namespace {

// Header values are bytes off the wire; bytes that are not UTF-8 are replaced rather than
// losing the whole map.
std::string header_map_json(const http::HeaderMap& headers) {
  // The ordered object keeps the map's own order. It holds one member per name, so a later value
  // for the same name would overwrite the earlier one.
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  for (const auto& [name, value] : headers) object[name] = value;
  // An indent of -1 gives one compact line. The default error handler would throw on bytes that
  // are not UTF-8.
  return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

PageRecord PageRecord::create(std::string url, std::string html_content,
                              const http::HeaderMap& request_headers,
                              const http::HeaderMap& response_headers, std::int32_t status_code,
                              std::string crawl_config, std::string app_version,
                              std::optional<std::string> redirected_to,
                              std::optional<std::string> outgoing_links,
                              std::optional<std::string> segment_name) {
  // The id stays empty in a record made here; from_row is what reads one.
  PageRecord record;
  record.url = std::move(url);
  record.html_content = std::move(html_content);
  record.request_headers = header_map_json(request_headers);
  record.response_headers = header_map_json(response_headers);
  record.status_code = status_code;
  record.crawl_timestamp = base::now_rfc3339_utc();
  record.crawl_config = std::move(crawl_config);
  record.app_version = std::move(app_version);
  record.redirected_to = std::move(redirected_to);
  record.outgoing_links = std::move(outgoing_links);
  record.segment_name = std::move(segment_name);
  return record;
}

DbResult<PageRecord> PageRecord::from_row(const SqliteRow& row) {
  PageRecord record;
  RowFields fields(row);
  // The numbers are positions in the SELECT list, not names, so a query must list the columns in
  // exactly this order. The outcome is checked once after the chain, and a failed read returns the
  // error instead of a half-filled record.
  fields.read(0, record.id)
      .read(1, record.url)
      .read(2, record.html_content)
      .read(3, record.request_headers)
      .read(4, record.response_headers)
      .read(5, record.status_code)
      .read(6, record.crawl_timestamp)
      .read(7, record.crawl_config)
      .read(8, record.app_version)
      .read(9, record.redirected_to)
      .read(10, record.outgoing_links)
      .read(11, record.segment_name);
  if (!fields.ok()) return fields.error();
  return record;
}

}  // namespace tarvelin::storage
