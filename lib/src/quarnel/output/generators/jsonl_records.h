// The records of the JSON Lines outputs. Page records are written straight from the stored
// texts; the site summary, which counts the issues of the whole session by key, is built as a
// value. Included by the JSON Lines writer and its tests only.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/result.h"
#include "quarnel/output/generators/json_text.h"
#include "quarnel/output/generators/page_object.h"
#include "quarnel/output/output_format.h"
#include "quarnel/output/output_status.h"
#include "quarnel/output/page_with_outputs.h"
#include "quarnel/output/session_pages.h"
#include "quarnel/output/text_sink.h"

namespace tarvelin::output {

// The issue at `pos` of a canonical text: 0 "low", 2 "high", 3 "critical", 1 any other
// "severity" text; without a "severity" text, the rank of issue_severity of the "key" text (or
// of the empty text).
std::uint8_t warning_severity_rank(std::string_view text, std::size_t pos);

// "url", "status_code", "crawl_timestamp" and each output under its name: n-gram lists dropped
// unless asked for, and an object's own "warnings" array filtered by the minimum. Compact.
void write_jsonl_page_record(const PageObject& page, const OutputOptions& options, TextSink& out);

// The reduced record: redirect, the first "ttfb_millis" and "web_vitals_score" found in the
// page record, and the issues of the record's objects with their count. Compact.
void write_jsonl_summary_record(const PageObject& page, const PageWithOutputs& entry,
                                const OutputOptions& options, TextSink& out);

// The "site_summary" line: the issues of the whole session counted by key, most frequent first;
// or why the pages could not be read.
base::Result<Json, OutputStatus> build_jsonl_header_record(const SessionPages& pages,
                                                           const OutputOptions& options);

}  // namespace tarvelin::output
