// The one road of every report: open the crawl database, read one stored session and write one
// output of one kind. Runs on the caller's thread; each call opens and releases its own
// connection.
#pragma once

#include <string_view>

#include "quarnel/output/output_format.h"
#include "quarnel/output/output_status.h"

namespace tarvelin::output {

// Writes the output of `format` for the session under `output_path` (a file, or a folder that
// receives a name made from the session). Errors: the database's, "No pages found for this
// session", "Page missing ID", "Output type {} not yet supported for SERP analysis results",
// the system's error of a file that cannot be written, or a writer's error.
OutputStatus generate_report_outputs(std::string_view db_path, std::string_view session_id,
                                     OutputFormat format, std::string_view output_path,
                                     const OutputOptions& options);

// The same for the session with the latest start time; "No crawl sessions found in database"
// when the file holds none.
OutputStatus generate_from_latest(std::string_view db_path, OutputFormat format,
                                  std::string_view output_path, const OutputOptions& options);

}  // namespace tarvelin::output
