/*
 * Streams a graph of a session's pages and the links between them into a JSON writer, and hands
 * that stream to the HTML page template. The work takes two passes over the pages. The first reads
 * each page, keeps those on the start URL's host and writes their nodes; the second reads the
 * stored analysis of each kept page and writes a link for every target that was also kept. The
 * list and set of kept pages carry the result of the first pass into the second.
 */
#include "quarnel/output/generators/sitemap_graph.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/html/document.h"
#include "base/url.h"
#include "quarnel/output/generators/graph_document.h"
#include "quarnel/output/generators/page_metadata.h"
#include "quarnel/output/generators/stored_json.h"
#include "quarnel/storage/site_findings.h"
#include "quarnel/storage/statements_export.h"
#include "quarnel/storage/statements_pages.h"
#include "quarnel/storage/statements_sessions.h"

namespace tarvelin::output {
namespace {

// What the link pass needs of a page: the id to look up its stored outputs and the URL to name as
// the link's source.
struct KeptPage {
  std::int64_t id;
  std::string url;
};

// The host text of `url` as the URL parser serialises it (no port), "" without a host; none
// when the text does not parse.
std::optional<std::string> host_of(std::string_view url) {
  const std::optional<base::Url> parsed = base::Url::parse(url);
  if (!parsed) return std::nullopt;
  return std::string(parsed->hostname());
}

// The URL parser gives no reason for a refusal; these are the two a stored start URL can meet.
std::string start_url_error(std::string_view start_url) {
  // Meant for a text that has already failed to parse alone. If it parses once a base is supplied,
  // as "/shop" would, only the base was lacking; otherwise the text itself is malformed.
  const std::optional<base::Url> base = base::Url::parse("http://base.invalid/");
  if (base && base::Url::parse(start_url, &*base)) return "relative URL without a base";
  return "invalid URL: " + std::string(start_url);
}

// The HTML is parsed once, and title, description and image are all taken from that one document.
void write_node(GraphJsonWriter& writer, const storage::PageRecord& page) {
  const base::html::Document document = base::html::Document::parse(page.html_content);
  writer.begin_object();
  writer.member("id");
  writer.string_value(page.url);
  writer.member("group");
  // Counts every slash in the URL text, including the two after the scheme and any in the query.
  // An http page at /b/c therefore has group 4, not 2.
  writer.uint_value(static_cast<std::uint64_t>(std::count(page.url.begin(), page.url.end(), '/')));
  writer.member("status");
  writer.int_value(page.status_code);
  writer.member("url");
  writer.string_value(page.url);
  writer.member("title");
  writer.optional_string(extract_page_title(document));
  writer.member("description");
  writer.optional_string(extract_meta_description(document));
  writer.member("image");
  writer.optional_string(extract_meta_image(document));
  writer.end_object();
}

// The "internal_links" of a stored "complete_analysis" when it is an array of strings;
// anything else gives none.
std::vector<std::string> internal_links(std::string_view output_data) {
  namespace walk = json_walk;
  std::vector<std::string> links;
  // Holds the text that all offsets below point into, so it must outlive the walk.
  const std::optional<CanonicalJson> parsed = CanonicalJson::read(output_data);
  if (!parsed) return links;
  const std::string_view text = parsed->text();
  if (walk::kind_at(text, 0) != JsonKind::kObject) return links;
  const auto found = walk::find_member(text, 0, "internal_links");
  if (!found || walk::kind_at(text, *found) != JsonKind::kArray) return links;
  bool all_texts = true;
  walk::for_each_element(text, *found, [&](std::size_t element) {
    // After the first entry that is not a string, the remaining elements are passed over without
    // being decoded.
    if (!all_texts) return walk::kSkipped;
    std::optional<std::string> link = walk::string_value(text, element);
    if (!link) {
      all_texts = false;
      return walk::kSkipped;
    }
    links.push_back(std::move(*link));
    return walk::kSkipped;
  });
  // One wrong entry voids the whole list: ["a", 5, "b"] gives no links, not two.
  if (!all_texts) links.clear();
  return links;
}

}  // namespace

OutputStatus sitemap_graph_json(const storage::CrawlDatabase& database, std::string_view session_id,
                                GraphJsonWriter& writer) {
  auto page_ids = storage::get_session_page_ids(database, session_id);
  if (!page_ids) return OutputStatus::failure(page_ids.error().message());
  auto metadata = storage::get_crawl_metadata(database, session_id);
  if (!metadata) return OutputStatus::failure(metadata.error().message());
  if (!*metadata) return OutputStatus::failure("Crawl metadata not found");
  // The session and its start URL are checked before anything is written, so these errors leave
  // the writer untouched. A start URL that parses but has no host gets past this check.
  const std::optional<std::string> start_host = host_of((*metadata)->start_url);
  if (!start_host) return OutputStatus::failure(start_url_error((*metadata)->start_url));

  // A failure from here on returns with the object, and possibly an array, still open; the
  // document is complete only on success.
  writer.begin_object();
  writer.member("nodes");
  writer.begin_array();
  // Pages are read one at a time, so only one page's HTML is held however large the session.
  std::vector<KeptPage> kept;
  // Complete only once all pages are read. Links are written in a second pass because a page may
  // link to one that comes later in the session.
  std::unordered_set<std::string> kept_urls;
  for (const std::int64_t id : *page_ids) {
    // A failed read ends the graph, while an id that yields no page is just skipped. The HTML
    // column is requested because write_node parses it.
    auto page = storage::get_export_page(database, id, storage::ExportColumns{.html = true});
    if (!page) return OutputStatus::failure(page.error().message());
    // Site findings are no pages of the site: they have no node.
    if (!*page || storage::is_site_finding((*page)->crawl_config)) continue;
    const std::optional<std::string> host = host_of((*page)->url);
    // The test for an empty host matters when the start URL has none either: the two empty texts
    // would compare equal, and hostless pages would join the graph.
    if (!host || host->empty() || *host != *start_host) continue;
    kept.push_back({id, (*page)->url});
    kept_urls.insert((*page)->url);
    write_node(writer, **page);
  }
  writer.end_array();

  writer.member("links");
  writer.begin_array();
  for (const KeptPage& page : kept) {
    static constexpr std::string_view kAnalysis[] = {"complete_analysis"};
    auto outputs = storage::get_export_outputs(database, page.id, kAnalysis);
    if (!outputs) return OutputStatus::failure(outputs.error().message());
    for (const storage::AnalyzerOutputRecord& output : *outputs) {
      if (output.analyzer_name != "complete_analysis") continue;
      for (const std::string& target : internal_links(output.output_data)) {
        // Targets are compared as exact text, so a link that differs from the stored page URL by a
        // trailing slash or a fragment is dropped. This also ensures that every written link ends
        // at an existing node.
        if (!kept_urls.contains(target)) continue;
        writer.begin_object();
        writer.member("source");
        writer.string_value(page.url);
        writer.member("target");
        writer.string_value(target);
        writer.member("value");
        // The value is a constant, not a tally: a target listed three times gives three links of
        // value 1.
        writer.int_value(1);
        writer.end_object();
      }
    }
  }
  writer.end_array();
  writer.end_object();
  return OutputStatus::success();
}

OutputStatus generate_force_directed_graph(const storage::CrawlDatabase& database,
                                           std::string_view session_id, const std::string& path) {
  // The callback holds its arguments by reference and passes on the graph's status, so an error
  // while building the graph reaches write_graph_page.
  return write_graph_page("sitemap_graph.html", path, [&](GraphJsonWriter& writer) {
    return sitemap_graph_json(database, session_id, writer);
  });
}

}  // namespace tarvelin::output
