// JSON Lines outputs: one compact JSON object per line, a full record or a summary record per
// page, optionally after a site summary line that aggregates the issues by key. The only
// writers that honour the OutputOptions.
#pragma once

#include <string>

#include "quarnel/output/output_format.h"
#include "quarnel/output/output_status.h"
#include "quarnel/output/session_pages.h"

namespace tarvelin::output {

OutputStatus write_jsonl(const SessionPages& pages, const std::string& path,
                         const OutputOptions& options);

OutputStatus write_jsonl_summary(const SessionPages& pages, const std::string& path,
                                 const OutputOptions& options);

}  // namespace tarvelin::output
