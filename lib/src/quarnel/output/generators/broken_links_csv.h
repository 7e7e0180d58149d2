// The broken-links CSV: one row per link found on a crawled page whose target the crawl
// fetched and found broken: the row fetched for the link (or the row its redirects lead to)
// answered 400 or more. Links are taken from the page's link records and, past the room of
// those, from its whole list of links. Error pages and redirect answers give no rows: no
// visitor follows their links.
#pragma once

#include <string>

#include "quarnel/output/output_status.h"
#include "quarnel/output/session_pages.h"

namespace tarvelin::output {

OutputStatus write_broken_links_csv(const SessionPages& pages, const std::string& path);

}  // namespace tarvelin::output
