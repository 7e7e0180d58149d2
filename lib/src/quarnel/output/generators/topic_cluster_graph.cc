/*
 * Turns the stored page vectors into a graph document and puts it into an HTML page.
 * topic_cluster_json loads the vectors, has find_topic_clusters group them, then streams nodes and
 * links to the writer; topic_cluster_graph runs it as the callback of write_graph_page. Clusters
 * refer to records by index, so the record list must stay unchanged until the last link is
 * written.
 */
#include "quarnel/output/generators/topic_cluster_graph.h"

#include <optional>
#include <utility>
#include <vector>

#include "base/html/document.h"
#include "quarnel/output/generators/graph_document.h"
#include "quarnel/output/generators/page_metadata.h"
#include "quarnel/output/generators/topic_clusters.h"
#include "quarnel/semantic/vector_storage.h"
#include "quarnel/storage/statements_pages.h"

namespace tarvelin::output {
namespace {

constexpr const char* kNoVectors =
    "No page vectors found in database. Topic clustering requires semantic analysis to be "
    "enabled during crawl. Please re-crawl with 'set enable-semantic-analysis true' before "
    "running the crawl.";

// Looks up and parses one page per node, and drops the parsed document before writing, so only one
// is held at a time.
void write_node(GraphJsonWriter& writer, const storage::CrawlDatabase& database,
                const storage::PageVectorRecord& record, std::uint64_t group) {
  std::optional<std::string> description;
  std::optional<std::string> image;
  auto page = storage::get_page_by_url(database, record.url, record.crawl_session_id);
  // The outer test is for a failed lookup, the inner one for a page that does not exist; both
  // leave the fields null.
  if (page && *page) {
    const base::html::Document document = base::html::Document::parse((*page)->html_content);
    description = extract_meta_description(document);
    image = extract_meta_image(document);
  }
  writer.begin_object();
  writer.member("id");
  writer.string_value(record.url);
  writer.member("group");
  writer.uint_value(group);
  writer.member("url");
  writer.string_value(record.url);
  writer.member("title");
  writer.string_value(record.title);
  writer.member("description");
  writer.optional_string(description);
  writer.member("image");
  writer.optional_string(image);
  writer.end_object();
}

}  // namespace

OutputStatus topic_cluster_json(const storage::CrawlDatabase& database, GraphJsonWriter& writer) {
  auto store = semantic::VectorStorage::load_all(database);
  if (!store) return OutputStatus::failure(store.error().message());
  const std::vector<storage::PageVectorRecord> records = store->records();
  // Checked before the writer is used, so this failure leaves no partial document.
  if (records.empty()) return OutputStatus::failure(kNoVectors);

  const TopicClusters clusters = find_topic_clusters(records);
  writer.begin_object();
  writer.member("nodes");
  writer.begin_array();
  for (const TopicNode& node : clusters.nodes) {
    write_node(writer, database, records[node.record], node.group);
  }
  writer.end_array();
  writer.member("links");
  writer.begin_array();
  for (const TopicLink& link : clusters.links) {
    writer.begin_object();
    writer.member("source");
    // A link may index a later record of a URL than its node does. Writing the URL makes both ends
    // match a node id.
    writer.string_value(records[link.source].url);
    writer.member("target");
    writer.string_value(records[link.target].url);
    writer.member("value");
    writer.float_value(link.similarity);
    writer.end_object();
  }
  writer.end_array();
  writer.end_object();
  return OutputStatus::success();
}

OutputStatus topic_cluster_graph(const storage::CrawlDatabase& database, const std::string& path) {
  return write_graph_page("topic_cluster_graph.html", path, [&](GraphJsonWriter& writer) {
    return topic_cluster_json(database, writer);
  });
}

}  // namespace tarvelin::output
