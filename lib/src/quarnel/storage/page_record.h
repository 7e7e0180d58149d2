// A stored page: one row of `pages`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "quarnel/http/header_map.h"
#include "quarnel/storage/database_error.h"
#include "quarnel/storage/sqlite_row.h"

namespace tarvelin::storage {

// The session a page belongs to is not part of the record: the insert takes it separately and
// the readers do not read it back.
struct PageRecord {
  std::optional<std::int64_t> id;
  std::string url;
  std::string html_content;
  std::string request_headers;   // JSON object text, name to value
  std::string response_headers;  // JSON object text, name to value
  std::int32_t status_code = 0;
  std::string crawl_timestamp;
  std::string crawl_config;
  std::string app_version;
  std::optional<std::string> redirected_to;
  std::optional<std::string> outgoing_links;
  std::optional<std::string> segment_name;
  // N-gram JSON for the word cloud; no writer fills it and no column holds it.
  std::optional<std::string> ngrams_json;

  // A new page row stamped now. The header maps become compact JSON object texts.
  static PageRecord create(std::string url, std::string html_content,
                           const http::HeaderMap& request_headers,
                           const http::HeaderMap& response_headers, std::int32_t status_code,
                           std::string crawl_config, std::string app_version,
                           std::optional<std::string> redirected_to,
                           std::optional<std::string> outgoing_links,
                           std::optional<std::string> segment_name);

  // Reads the columns id, url, html_content, request_headers, response_headers, status_code,
  // crawl_timestamp, crawl_config, app_version, redirected_to, outgoing_links, segment_name.
  static DbResult<PageRecord> from_row(const SqliteRow& row);
};

}  // namespace tarvelin::storage
