// "force_directed.json" of the HTML folder's visualizations: one node per page, one link per
// page and other page it links to, weighted by how often it names that page.
#pragma once

#include <string>

#include "quarnel/output/output_status.h"
#include "quarnel/output/session_pages.h"

namespace tarvelin::output {

// The file's pretty-printed text in `out`. Nodes {id, group: the URL's '/' count, radius: 5
// plus the distinct pages linked, at most 20 more}; links {source, target, value} from each
// page's stored outgoing links to the other pages of the session (exact URL text), a page's
// links in the order of their first mention. Unreadable link lists count as none; only
// reading the session can fail.
OutputStatus generate_force_directed_json(const SessionPages& pages, std::string& out);

}  // namespace tarvelin::output
