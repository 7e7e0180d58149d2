// The records of the JSON Lines outputs, built as JSON values. Included by the JSON Lines
// writer and its tests only.
#pragma once

#include <cstdint>

#include "base/result.h"
#include "quarnel/output/generators/json_text.h"
#include "quarnel/output/output_format.h"
#include "quarnel/output/session_pages.h"

namespace tarvelin::output {

// 0 "low", 2 "high", 3 "critical", 1 any other "severity" text; without a "severity" text, the
// rank of issue_severity of the "key" text (or of the empty text).
std::uint8_t warning_severity_rank(const Json& issue);

// Removes the issues below `min_rank`, keeping the order of the rest.
void retain_min_severity(Json& issues, std::uint8_t min_rank);

// "url", "status_code", "crawl_timestamp" and each parsed output under its name: n-gram lists
// dropped unless asked for, and an object's own "warnings" array filtered by the minimum.
Json build_jsonl_page_record(const PageWithOutputs& entry, const OutputOptions& options);

// The reduced record: redirect, the first "ttfb_millis" and "web_vitals_score" found, and the
// issues of the record's objects with their count.
Json build_jsonl_summary_record(const Json& page_record, const PageWithOutputs& entry);

// The "site_summary" line: the issues of the whole session counted by key, most frequent first;
// or why the pages could not be read.
base::Result<Json, OutputStatus> build_jsonl_header_record(const SessionPages& pages,
                                                           const OutputOptions& options);

}  // namespace tarvelin::output
