// The broken-links CSV: one row per link found on a crawled page whose target was itself
// crawled in the session and answered 400 or more.
#pragma once

#include <string>

#include "quarnel/output/output_status.h"
#include "quarnel/output/session_pages.h"

namespace tarvelin::output {

OutputStatus write_broken_links_csv(const SessionPages& pages, const std::string& path);

}  // namespace tarvelin::output
