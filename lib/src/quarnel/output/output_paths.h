// Where an output goes: a given file path is used as it stands, while a folder (an existing
// one, or a path ending in a separator) receives a name made from the session and the kind.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/time.h"
#include "quarnel/output/output_format.h"
#include "quarnel/storage/database.h"
#include "quarnel/storage/database_error.h"

namespace tarvelin::output {

// The clock of the HTML folder's time suffix: whole seconds since 1970-01-01 UTC.
using SecondsClock = std::function<std::int64_t()>;

// The name of an output inside a folder: "{base}.json", "{base}_flat.csv", "{base}" for the two
// folder kinds, ... The HTML folder's time suffix is added by build_output_path.
std::string output_name_in_folder(OutputFormat format, std::string_view base_name);

// The final path for `output_path`. The name inside a folder is `base_name`, else the session
// id passed through sanitize_file_name (a stored id must not lead out of the folder). Empty in,
// empty out. Reads the file system and, for an HTML folder whose name is taken, `clock`; never
// fails. Two calls can give two names, so a caller that writes the path reports that one.
std::string build_output_path(std::string_view output_path, OutputFormat format,
                              std::string_view session_id,
                              std::optional<std::string_view> base_name,
                              const SecondsClock& clock = base::unix_seconds_now);

// The path the output of that session and kind goes to under `output_path`: "serp_report" as
// base name when the session has search-snippet rows, else the sanitised host (and port) of its
// start URL, else the session id. Fails only with the database's error.
storage::DbResult<std::string> resolve_output_path(
    const storage::CrawlDatabase& database, std::string_view session_id, OutputFormat format,
    std::string_view output_path, const SecondsClock& clock = base::unix_seconds_now);

}  // namespace tarvelin::output
