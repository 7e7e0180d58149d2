// The one road of every report: open the crawl database, read one stored session and write one
// output of one kind. Runs on the caller's thread; each call opens and releases its own
// connection.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "base/time.h"
#include "quarnel/output/output_format.h"
#include "quarnel/output/output_paths.h"
#include "quarnel/output/output_status.h"

namespace tarvelin::output {

// The file or folder an output was written to, or the failure that stopped it.
using WrittenOutput = base::Result<std::string, OutputStatus>;

// Writes the output of `format` for the session under `output_path` (a file, or a folder that
// receives a name made from the session) and returns the path written. The path is resolved
// once, reading `clock` for the HTML folder's time suffix, so the path returned is the one
// written even when a second passes meanwhile. Errors: the database's, "No pages found for this
// session" (also for a session whose rows are all site findings), "Page missing ID", "Output
// type {} not yet supported for SERP analysis results", the system's error of a file that
// cannot be written, or a writer's error.
WrittenOutput export_report_output(std::string_view db_path, std::string_view session_id,
                                   OutputFormat format, std::string_view output_path,
                                   const OutputOptions& options,
                                   const SecondsClock& clock = base::unix_seconds_now);

// export_report_output for a caller that needs only the outcome.
OutputStatus generate_report_outputs(std::string_view db_path, std::string_view session_id,
                                     OutputFormat format, std::string_view output_path,
                                     const OutputOptions& options);

// The same for the session with the latest start time; "No crawl sessions found in database"
// when the file holds none.
OutputStatus generate_from_latest(std::string_view db_path, OutputFormat format,
                                  std::string_view output_path, const OutputOptions& options);

}  // namespace tarvelin::output
