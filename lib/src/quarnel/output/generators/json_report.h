// The JSON document of a whole session, and one JSON document per page in a folder. Both hold
// the same page object: "url", "status_code", "crawl_timestamp" and every stored output parsed
// back under its name, with object members in byte order.
#pragma once

#include <string>
#include <string_view>

#include "quarnel/output/output_status.h"
#include "quarnel/output/session_pages.h"

namespace tarvelin::output {

// What follows the page's file name in the name of its file in the JSON-files folder.
inline constexpr std::string_view kPageJsonExtension = ".json";

// {"pages": [...]} pretty-printed with two blanks per level and a final line feed. Written one
// page at a time straight from the stored texts, so no page object is built in memory.
OutputStatus write_json_report(const SessionPages& pages, const std::string& path);

// Creates the folder (and its parents) and writes one pretty-printed page object per page, in
// a file of its own named by PageFileNames and kPageJsonExtension.
OutputStatus write_json_files(const SessionPages& pages, const std::string& folder);

}  // namespace tarvelin::output
