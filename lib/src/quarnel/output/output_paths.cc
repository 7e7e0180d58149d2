/*
 * Decides the path of an export in two steps. resolve_output_path reads the session from the
 * database to choose a base name, and build_output_path then tests the file system and joins
 * folder, base name and the kind's ending. Nothing is created or reserved here, so the answer
 * reflects the file system only at the time of the call.
 */
#include "quarnel/output/output_paths.h"

#include <filesystem>
#include <system_error>

#include "quarnel/output/safe_names.h"
#include "quarnel/storage/statements_serp.h"
#include "quarnel/storage/statements_sessions.h"
#include "quarnel/utils/url_helpers.h"

namespace tarvelin::output {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSerpReportBaseName = "serp_report";

// A file-system test that cannot be answered counts as "no".
bool is_existing_folder(std::string_view path) {
  std::error_code error;
  return fs::is_directory(fs::path(path), error);
}

bool anything_exists(const std::string& path) {
  std::error_code error;
  return fs::exists(fs::path(path), error);
}

std::string join(std::string_view folder, std::string_view name) {
  std::string path(folder);
  // An empty folder would give "/name", a path at the root; build_output_path returns before this
  // for an empty path.
  if (!path.ends_with('/')) path += '/';
  path += name;
  return path;
}

}  // namespace

std::string output_name_in_folder(OutputFormat format, std::string_view base_name) {
  std::string name(base_name);
  switch (format) {
    case OutputFormat::kJson:
      return name + ".json";
    case OutputFormat::kJsonl:
      return name + ".jsonl";
    case OutputFormat::kJsonlSummary:
      return name + "_summary.jsonl";
    case OutputFormat::kXml:
      return name + ".xml";
    case OutputFormat::kCsv:
      return name + ".csv";
    case OutputFormat::kCsvFlat:
      return name + "_flat.csv";
    case OutputFormat::kHtmlFolder:
    // Both kinds use the bare name, so under the same base name they lead to the same path.
    case OutputFormat::kJsonFiles:
      return name;
    case OutputFormat::kSitemap:
      return name + "_sitemap.html";
    case OutputFormat::kTopicCluster:
      return name + "_topic_cluster.html";
    case OutputFormat::kBrokenLinks:
      return name + "_broken_links.csv";
  }
  // Reached only by a value outside the enumerators, since every case above returns.
  return name;
}

std::string build_output_path(std::string_view output_path, OutputFormat format,
                              std::string_view session_id,
                              std::optional<std::string_view> base_name,
                              const SecondsClock& clock) {
  // A path that is no existing folder still counts as one when it ends in a separator: "out/" goes
  // on to the naming below, while "out" is returned unchanged.
  if (!is_existing_folder(output_path)) {
    if (output_path.empty()) return {};
    if (!output_path.ends_with('/') && !output_path.ends_with('\\'))
      return std::string(output_path);
  }
  const std::string base = base_name ? std::string(*base_name) : sanitize_file_name(session_id);
  std::string path = join(output_path, output_name_in_folder(format, base));
  // With base name "site" and a clock at 100, a taken "site" becomes "site_100"; other kinds keep
  // the taken path.
  if (format == OutputFormat::kHtmlFolder && anything_exists(path)) {
    path += '_';
    path += std::to_string(clock());
  }
  return path;
}

storage::DbResult<std::string> resolve_output_path(const storage::CrawlDatabase& database,
                                                   std::string_view session_id, OutputFormat format,
                                                   std::string_view output_path,
                                                   const SecondsClock& clock) {
  // Search-snippet rows are looked up first, and when there are some the crawl metadata is not
  // read at all.
  auto serp = storage::get_serp_results(database, session_id);
  if (!serp) return std::move(serp).error();
  if (!serp->empty()) {
    return build_output_path(output_path, format, session_id, kSerpReportBaseName, clock);
  }
  auto metadata = storage::get_crawl_metadata(database, session_id);
  if (!metadata) return std::move(metadata).error();
  std::optional<std::string> base_name;
  // A session without metadata, or with a start URL that yields no host, leaves the name absent,
  // so the session id is used.
  if (metadata->has_value()) {
    if (auto host = url_host_port((*metadata)->start_url)) base_name = sanitize_host_name(*host);
  }
  // The view points into the local `base_name`, which outlives the call.
  return build_output_path(output_path, format, session_id,
                           base_name ? std::optional<std::string_view>(*base_name) : std::nullopt,
                           clock);
}

}  // namespace tarvelin::output
