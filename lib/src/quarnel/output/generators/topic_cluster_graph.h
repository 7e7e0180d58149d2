// The "topic_cluster" output: one HTML page that draws every stored page vector of the
// database, of every session, as a graph of similar pages grouped into clusters, from the
// template "topic_cluster_graph.html".
#pragma once

#include <string>

#include "quarnel/output/generators/graph_document.h"
#include "quarnel/output/output_status.h"
#include "quarnel/storage/database.h"

namespace tarvelin::output {

// Writes the graph document: {"nodes":[{id, group, url, title, description, image}...],
// "links":[{source, target, value}...]} (see find_topic_clusters). Description and image come from
// the node's stored page (the URL in the session of its first vector record); a page that is gone
// or unreadable leaves them null. Errors: the database's, or the "No page vectors found in
// database. ..." text.
OutputStatus topic_cluster_json(const storage::CrawlDatabase& database, GraphJsonWriter& writer);

// Writes the page to `path` (see write_graph_page): the template with every "{json_data}"
// replaced by the graph document. Errors: those of topic_cluster_json, the template store's,
// or the system's error of a file.
OutputStatus topic_cluster_graph(const storage::CrawlDatabase& database, const std::string& path);

}  // namespace tarvelin::output
