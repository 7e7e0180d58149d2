#include "quarnel/output/report_outputs.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/url.h"
#include "quarnel/output/d3_library.h"
#include "quarnel/output/generators/broken_links_csv.h"
#include "quarnel/output/generators/csv_report.h"
#include "quarnel/output/generators/force_directed_json.h"
#include "quarnel/output/generators/html_folder.h"
#include "quarnel/output/generators/html_page_report.h"
#include "quarnel/output/generators/json_report.h"
#include "quarnel/output/generators/json_text.h"
#include "quarnel/output/generators/jsonl_report.h"
#include "quarnel/output/generators/report_page_outputs.h"
#include "quarnel/output/generators/serp_report.h"
#include "quarnel/output/generators/site_tree.h"
#include "quarnel/output/generators/sitemap_graph.h"
#include "quarnel/output/generators/topic_cluster_graph.h"
#include "quarnel/output/generators/word_cloud.h"
#include "quarnel/output/generators/xml_report.h"
#include "quarnel/output/output_file.h"
#include "quarnel/output/output_paths.h"
#include "quarnel/output/page_file_names.h"
#include "quarnel/output/session_pages.h"
#include "quarnel/output/template_dir.h"
#include "quarnel/output/temporary_files.h"
#include "quarnel/storage/database.h"
#include "quarnel/storage/statements_pages.h"
#include "quarnel/storage/statements_serp.h"
#include "quarnel/storage/statements_sessions.h"

namespace tarvelin::output {

namespace {

constexpr std::string_view kSerpReportBaseName = "serp_report";
constexpr std::string_view kVisualizationsFolderName = "visualizations";

OutputStatus database_failure(const storage::DbError& error) {
  return OutputStatus::failure(error.message());
}

struct VisualizationFile {
  const char* flag;
  const char* file_name;
  OutputStatus (*build)(const SessionPages&, std::string&);
};

constexpr std::array<VisualizationFile, 3> kVisualizationFiles = {{
    {"enable_force_directed_graph", "force_directed.json", generate_force_directed_json},
    {"enable_tree_graph", "tree_graph.json", build_site_tree},
    {"enable_word_cloud", "word_cloud.json", generate_word_cloud},
}};

bool is_visualization_file_name(std::string_view name) {
  return std::ranges::any_of(kVisualizationFiles,
                             [&](const VisualizationFile& file) { return name == file.file_name; });
}

// An export first clears the folders it writes files into of the temporary files that killed
// exports of the same files left there (a large report's can be hundreds of megabytes): a file's
// folder, or the folder a folder output fills, with the HTML folder's own subfolders. In each
// folder only the names this export writes there count, so nothing else in a folder the user
// exports into is touched.
void remove_stale_temporaries(OutputFormat format, const std::string& path) {
  if (path.empty()) return;
  switch (format) {
    case OutputFormat::kHtmlFolder: {
      const WrittenSubfolder subfolders[] = {
          {kHtmlPagesFolderName,
           [](std::string_view name) { return is_page_file_name(name, kPageReportExtension); }},
          {kVisualizationsFolderName, is_visualization_file_name},
      };
      remove_stale_temporary_files(
          path, [](std::string_view name) { return name == kHtmlIndexFileName; }, subfolders);
      return;
    }
    case OutputFormat::kJsonFiles:
      remove_stale_temporary_files(
          path, [](std::string_view name) { return is_page_file_name(name, kPageJsonExtension); });
      return;
    default: {
      const std::filesystem::path file(path);
      const std::string file_name = file.filename().string();
      // A graph page has its copy of D3 beside it.
      const bool graph_page =
          format == OutputFormat::kSitemap || format == OutputFormat::kTopicCluster;
      const std::filesystem::path folder = file.parent_path();
      remove_stale_temporary_files(
          folder.empty() ? std::filesystem::path(".") : folder, [&](std::string_view name) {
            return name == file_name ||
                   (graph_page && (name == kD3ScriptFileName || name == kD3LicenceFileName));
          });
      return;
    }
  }
}

WrittenOutput write_serp_road(std::span<const storage::SerpAnalysisResult> results,
                              std::string_view session_id, OutputFormat format,
                              std::string_view output_path, const SecondsClock& clock) {
  if (format != OutputFormat::kJson && format != OutputFormat::kCsv) {
    return OutputStatus::failure("Output type " + std::string(format_variant_name(format)) +
                                 " not yet supported for SERP analysis results");
  }
  std::string path = build_output_path(output_path, format, session_id, kSerpReportBaseName, clock);
  remove_stale_temporaries(format, path);
  OutputStatus written = format == OutputFormat::kJson ? write_serp_report_json(results, path)
                                                       : write_serp_report_csv(results, path);
  if (!written) return written;
  return path;
}

// A stored crawl configuration turns a visualization file on only with the JSON value true
// under its flag; a text that is not a JSON object turns none on.
bool config_flag(const std::optional<Json>& config, const char* flag) {
  if (!config || !config->is_object()) return false;
  const auto found = config->find(flag);
  return found != config->end() && found->is_boolean() && found->get<bool>();
}

// The files the session's stored configuration asks for, in the folder's "visualizations",
// written before the report pages; an error stops the output and keeps what was written.
OutputStatus write_visualization_files(const storage::CrawlMetadataRecord& metadata,
                                       const SessionPages& pages, const std::string& path) {
  const std::optional<Json> config = parse_output(metadata.crawl_config);
  const std::filesystem::path folder = std::filesystem::path(path) / kVisualizationsFolderName;
  bool folder_made = false;
  for (const VisualizationFile& file : kVisualizationFiles) {
    if (!config_flag(config, file.flag)) continue;
    if (!folder_made) {
      std::error_code error;
      std::filesystem::create_directories(folder, error);
      if (error) return OutputStatus::failure(error.message());
      folder_made = true;
    }
    std::string text;
    if (auto status = file.build(pages, text); !status) return status;
    if (auto status = write_text_file((folder / file.file_name).string(), text); !status) {
      return status;
    }
  }
  return OutputStatus::success();
}

// The HTML folder lists the pages of the start URL's host (without its port); a session
// without metadata, or a start URL without a host, lists every page.
OutputStatus write_html_folder_road(const storage::CrawlDatabase& database,
                                    std::string_view session_id, const SessionPages& pages,
                                    const std::string& path) {
  auto metadata = storage::get_crawl_metadata(database, session_id);
  if (!metadata) return database_failure(metadata.error());
  std::optional<std::string> site_host;
  if (*metadata) {
    if (auto status = write_visualization_files(**metadata, pages, path); !status) return status;
    const std::optional<base::Url> start = base::Url::parse((*metadata)->start_url);
    if (start && start->has_host() && !start->hostname().empty()) {
      site_host = std::string(start->hostname());
    }
  }
  return write_html_folder(pages, path, site_host, current_template_dir());
}

// The graph pages read the database themselves and write their page.
OutputStatus write_graph_page(const storage::CrawlDatabase& database, std::string_view session_id,
                              OutputFormat format, const std::string& path) {
  return format == OutputFormat::kSitemap
             ? generate_force_directed_graph(database, session_id, path)
             : topic_cluster_graph(database, path);
}

// The outputs each writer reads; the data exports read them all.
constexpr std::string_view kCsvOutputs[] = {"complete_analysis", "content", "metadata", "warnings"};
constexpr std::string_view kIssueOutputs[] = {"warnings"};
constexpr std::string_view kAnalysisOutputs[] = {"complete_analysis"};

// What each writer reads of a page. Only the HTML folder's visualization files read a page's
// HTML (the word cloud's titles); they and the broken links read its outgoing links (the
// force-directed graph; the links past the page's stored link records).
storage::ExportColumns page_columns(OutputFormat format) {
  switch (format) {
    case OutputFormat::kHtmlFolder:
      return storage::ExportColumns{
          .html = true, .outgoing_links = true, .outputs = kReportOutputNames};
    case OutputFormat::kCsv:
      return storage::ExportColumns{.outputs = kCsvOutputs};
    case OutputFormat::kCsvFlat:
      return storage::ExportColumns{.outputs = kIssueOutputs};
    case OutputFormat::kBrokenLinks:
      return storage::ExportColumns{.outgoing_links = true, .outputs = kAnalysisOutputs};
    default:
      return storage::ExportColumns{};
  }
}

OutputStatus write_output(const storage::CrawlDatabase& database, std::string_view session_id,
                          const SessionPages& pages, OutputFormat format, const std::string& path,
                          const OutputOptions& options) {
  switch (format) {
    case OutputFormat::kJson:
      return write_json_report(pages, path);
    case OutputFormat::kJsonl:
      return write_jsonl(pages, path, options);
    case OutputFormat::kJsonlSummary:
      return write_jsonl_summary(pages, path, options);
    case OutputFormat::kXml:
      return generate_xml_report(pages, path);
    case OutputFormat::kCsv:
      return write_csv_report(pages, path, /*flat=*/false);
    case OutputFormat::kCsvFlat:
      return write_csv_report(pages, path, /*flat=*/true);
    case OutputFormat::kJsonFiles:
      return write_json_files(pages, path);
    case OutputFormat::kBrokenLinks:
      return write_broken_links_csv(pages, path);
    case OutputFormat::kHtmlFolder:
      return write_html_folder_road(database, session_id, pages, path);
    case OutputFormat::kSitemap:
    case OutputFormat::kTopicCluster:
      return write_graph_page(database, session_id, format, path);
  }
  return OutputStatus::failure("Output type " + std::string(format_variant_name(format)) +
                               " is not available in this version of the library");
}

}  // namespace

WrittenOutput export_report_output(std::string_view db_path, std::string_view session_id,
                                   OutputFormat format, std::string_view output_path,
                                   const OutputOptions& options, const SecondsClock& clock) {
  auto database = storage::open_crawl_database(db_path);
  if (!database) return database_failure(database.error());

  auto serp = storage::get_serp_results(*database, session_id);
  if (!serp) return database_failure(serp.error());
  if (!serp->empty()) return write_serp_road(*serp, session_id, format, output_path, clock);

  auto session = SessionPages::stored(*database, session_id, page_columns(format));
  if (!session) return database_failure(session.error());
  // A crawl that reached no page may still have stored its findings on the site; a report of
  // those alone would be an empty report that looks like a good one.
  auto holds_page = session->holds_page();
  if (!holds_page) return database_failure(holds_page.error());
  if (!*holds_page) return OutputStatus::failure("No pages found for this session");

  auto path = resolve_output_path(*database, session_id, format, output_path, clock);
  if (!path) return database_failure(path.error());
  remove_stale_temporaries(format, *path);

  if (OutputStatus written = write_output(*database, session_id, *session, format, *path, options);
      !written) {
    return written;
  }
  return std::move(path).value();
}

OutputStatus generate_report_outputs(std::string_view db_path, std::string_view session_id,
                                     OutputFormat format, std::string_view output_path,
                                     const OutputOptions& options) {
  WrittenOutput written = export_report_output(db_path, session_id, format, output_path, options);
  if (!written) return std::move(written).error();
  return OutputStatus::success();
}

OutputStatus generate_from_latest(std::string_view db_path, OutputFormat format,
                                  std::string_view output_path, const OutputOptions& options) {
  auto database = storage::open_crawl_database(db_path);
  if (!database) return database_failure(database.error());
  auto sessions = storage::list_crawl_sessions(*database);
  if (!sessions) return database_failure(sessions.error());
  if (sessions->empty()) return OutputStatus::failure("No crawl sessions found in database");
  return generate_report_outputs(db_path, sessions->front().crawl_session_id, format, output_path,
                                 options);
}

}  // namespace tarvelin::output
