// Field data in the crawl database: a page's real-user metrics as its output "field_vitals",
// merged with its stored issues, and the origin's metrics on a page row of their own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/field_vitals/field_vitals.h"
#include "quarnel/issues/warning_output.h"
#include "quarnel/storage/database.h"

namespace tarvelin::crawler {

// Stores the record as a new output "field_vitals" of the page, then merges `warnings` into
// the page's "warnings" output: the stored issues come first, each lab web-vitals issue whose
// metric passes in the record one severity level lower, then `warnings` in order. A page
// without a "warnings" output gets one only when `warnings` is not empty; stored issues that
// do not read as an issue list are replaced. Database failures are logged under
// "log.database_error" with the record's key, and the remaining steps still run.
void store_analyzer_outputs(const storage::CrawlDatabase& database, std::int64_t page_id,
                            const FieldVitals& record, std::vector<WarningOutput> warnings);

// The URL of the origin's page row: the origin without its trailing slashes, plus one slash.
std::string origin_page_url(std::string_view origin);

// Stores a page row for the origin (status 0, no content or headers, `crawl_config` as its
// configuration text) in the session and then the record and `warnings` on it as
// store_analyzer_outputs does. A failed insert is logged under "log.database_error" with the
// row's URL and stores nothing.
void store_page(const storage::CrawlDatabase& database, std::string_view session_id,
                std::string_view origin, const FieldVitals& record,
                std::vector<WarningOutput> warnings, std::string_view crawl_config);

}  // namespace tarvelin::crawler
