// The reads of a stored session for the reports, made for reading large sessions one page at a
// time: a page row without the columns its report does not read, and a page's outputs read
// straight into their records, so that no stored text is held twice on its way out.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "quarnel/storage/analyzer_output_record.h"
#include "quarnel/storage/database.h"
#include "quarnel/storage/database_error.h"
#include "quarnel/storage/page_record.h"

namespace tarvelin::storage {

// What a report reads of a page beyond the columns every report reads.
struct ExportColumns {
  bool html = false;            // html_content; "" when left out
  bool outgoing_links = false;  // outgoing_links; absent when left out
  // The names of the outputs read; empty for all of them. A report that reads one output is
  // spared reading the others, which a hostile page can make hundreds of megabytes long.
  std::span<const std::string_view> outputs = {};
};

// The page with row id `page_id`, or nothing. The request and response headers are read as "".
DbResult<std::optional<PageRecord>> get_export_page(const CrawlDatabase& database,
                                                    std::int64_t page_id, ExportColumns columns);

// The page's outputs in byte order of their names, as get_analyzer_outputs gives them (with
// the same errors for a damaged row); only those named in `names` unless it is empty.
DbResult<std::vector<AnalyzerOutputRecord>> get_export_outputs(
    const CrawlDatabase& database, std::int64_t page_id,
    std::span<const std::string_view> names = {});

}  // namespace tarvelin::storage
