// The search-snippet report: a session holding search-snippet rows exports only these, as one
// JSON array or one CSV table.
#pragma once

#include <span>
#include <string>

#include "quarnel/output/output_status.h"
#include "quarnel/storage/serp_analysis_result.h"

namespace tarvelin::output {

// A pretty-printed JSON array of the rows, without a line end after it.
OutputStatus write_serp_report_json(std::span<const storage::SerpAnalysisResult> results,
                                    const std::string& path);

// A header row of the fifteen fields, then one row per result; the issues of a result are
// joined with ';' in their cell.
OutputStatus write_serp_report_csv(std::span<const storage::SerpAnalysisResult> results,
                                   const std::string& path);

}  // namespace tarvelin::output
