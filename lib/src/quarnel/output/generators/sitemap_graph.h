// The "sitemap" output: one HTML page that draws the session's pages on the start URL's host
// and the internal links between them, from the template "sitemap_graph.html".
#pragma once

#include <string>
#include <string_view>

#include "quarnel/output/generators/graph_document.h"
#include "quarnel/output/output_status.h"
#include "quarnel/storage/database.h"

namespace tarvelin::output {

// Writes the graph document: {"nodes":[{id, group, status, url, title, description,
// image}...],"links":[{source, target, value: 1}...]}. A page belongs to the graph when its
// URL's host text equals the start URL's (port and scheme play no part) and it is no site
// finding; a link is one entry of a kept page's stored "internal_links" naming a kept page,
// duplicates and self-links included. Pages are read one at a time. Errors: the database's,
// "Crawl metadata not found", or the start URL's parse error.
OutputStatus sitemap_graph_json(const storage::CrawlDatabase& database, std::string_view session_id,
                                GraphJsonWriter& writer);

// Writes the page to `path` (see write_graph_page): the template with every "{json_data}"
// replaced by the graph document. Errors: the template store's, those of sitemap_graph_json,
// or the system's error of a file.
OutputStatus generate_force_directed_graph(const storage::CrawlDatabase& database,
                                           std::string_view session_id, const std::string& path);

}  // namespace tarvelin::output
