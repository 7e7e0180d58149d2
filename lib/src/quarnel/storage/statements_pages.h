// Statements on stored pages and their named analyzer outputs. Each takes the handle's mutex
// for its whole run, writes no log line and returns its failure to the caller.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "quarnel/storage/analyzer_output_record.h"
#include "quarnel/storage/database.h"
#include "quarnel/storage/database_error.h"
#include "quarnel/storage/page_record.h"

namespace tarvelin::storage {

// Stores a page under `session_id` (NULL when absent; such a page belongs to no session and
// is found by no session read). Returns the new row id. A session id without a crawl_metadata
// row fails on the foreign key.
DbResult<std::int64_t> insert_page(const CrawlDatabase& database, const PageRecord& record,
                                   std::optional<std::string_view> session_id);

// insert_page and then insert_analyzer_output for each output, with the new page's id, in one
// transaction: one commit instead of one per row, and no reader sees the page without its
// outputs. An output that cannot be stored is left out and the page stands; when the page
// cannot be stored, nothing is. The page's record and each output are released once their row
// is written, so a page's HTML is not held while its outputs are stored, nor a stored output
// while the next one is.
DbResult<std::int64_t> insert_page_with_outputs(const CrawlDatabase& database, PageRecord record,
                                                std::optional<std::string_view> session_id,
                                                std::vector<AnalyzerOutputRecord> outputs);

// The session's page whose URL equals `url` byte for byte, or nothing.
DbResult<std::optional<PageRecord>> get_page_by_url(const CrawlDatabase& database,
                                                    std::string_view url,
                                                    std::string_view session_id);

// Every page of the session with its HTML, in crawl-time order.
DbResult<std::vector<PageRecord>> get_session_pages(const CrawlDatabase& database,
                                                    std::string_view session_id);

// The ids of the session's pages in the order of get_session_pages, so a reader can take the
// pages one at a time with get_page_by_id instead of holding them all.
DbResult<std::vector<std::int64_t>> get_session_page_ids(const CrawlDatabase& database,
                                                         std::string_view session_id);

// The page with row id `page_id`, or nothing.
DbResult<std::optional<PageRecord>> get_page_by_id(const CrawlDatabase& database,
                                                   std::int64_t page_id);

// Returns the new row id. A page id that names no page fails on the foreign key.
DbResult<std::int64_t> insert_analyzer_output(const CrawlDatabase& database,
                                              const AnalyzerOutputRecord& record);

// The page's outputs in byte order of their names.
DbResult<std::vector<AnalyzerOutputRecord>> get_analyzer_outputs(const CrawlDatabase& database,
                                                                 std::int64_t page_id);

// Replaces an output's data; returns the number of rows changed (0 when no output has the id).
DbResult<std::int64_t> update_analyzer_output(const CrawlDatabase& database, std::int64_t output_id,
                                              std::string_view output_data);

}  // namespace tarvelin::storage
