/*
 * Renders a session into a folder of HTML reports in a single walk over its pages. Each entry is
 * parsed, named, rendered and written in turn, and only what the index needs is carried on:
 * keyword tables, summaries, findings and the page count. The index is rendered last because its
 * totals and ranking are known only after the walk. The first failure ends the run.
 */
#include "quarnel/output/generators/html_folder.h"

#include <array>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "base/time.h"
#include "quarnel/output/generators/html_index.h"
#include "quarnel/output/generators/html_page_report.h"
#include "quarnel/output/generators/keyword_analysis.h"
#include "quarnel/output/generators/report_page_outputs.h"
#include "quarnel/output/output_file.h"
#include "quarnel/output/page_file_names.h"
#include "quarnel/output/template_store.h"
#include "quarnel/storage/site_findings.h"

namespace tarvelin::output {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 3> kReportTemplates = {"page.html", "page_file.html",
                                                              "index_file.html"};

OutputStatus create_folder(const fs::path& folder) {
  std::error_code error;
  // The error_code form reports a failing folder as a value instead of an exception. A folder that
  // already exists is no error, so writing into an earlier report folder passes this step.
  fs::create_directories(folder, error);
  if (error) return OutputStatus::failure(error.message());
  return OutputStatus::success();
}

// The index's entry for a site finding: its kind and the messages of its issues.
SiteFindingSummary finding_summary(const storage::PageRecord& page, std::string filename,
                                   const ReportPageOutputs& outputs) {
  SiteFindingSummary finding;
  // Only the field data marker is tested; a finding with a different marker falls to the second
  // label.
  finding.kind =
      page.crawl_config == storage::kFieldDataFindingMarker ? "Field data" : "AI readiness";
  finding.url = page.url;
  finding.filename = std::move(filename);
  finding.issues = outputs.issue_count();
  for (const nlohmann::json& list : outputs.warnings) {
    if (!list.is_array()) continue;
    for (const nlohmann::json& issue : list) {
      // Entries that are no object or have no text message are passed over, so the messages can be
      // fewer than the entries in the warning lists.
      if (!issue.is_object()) continue;
      const auto message = issue.find("message");
      if (message != issue.end() && message->is_string()) {
        finding.messages.push_back(message->get<std::string>());
      }
    }
  }
  return finding;
}

}  // namespace

OutputStatus write_html_folder(const SessionPages& pages, const std::string& folder,
                               const std::optional<std::string>& site_host,
                               const std::optional<std::string>& template_dir) {
  // Templates are registered before the folders are made, so a template error returns without
  // creating either folder.
  auto engine = register_templates(template_dir, kReportTemplates);
  if (!engine) return OutputStatus::failure(engine.error().message);
  const fs::path root(folder);
  const fs::path pages_folder = root / kHtmlPagesFolderName;
  if (auto status = create_folder(root); !status) return status;
  if (auto status = create_folder(pages_folder); !status) return status;

  KeywordTables keywords;
  std::vector<PageSummary> summaries;
  std::vector<SiteFindingSummary> findings;
  PageFileNames names;
  std::uint64_t page_count = 0;
  const std::string pages_path = pages_folder.string();
  auto status = pages.for_each([&](const PageWithOutputs& entry) {
    const ReportPageOutputs outputs = parse_report_page_outputs(entry.outputs);
    // Findings draw their names from the same object as pages, since both kinds of report are
    // written to one folder.
    std::string filename = names.assign(entry.page.url);
    // Rendering has to precede the branches below, which move the file name away.
    if (auto rendered = render_page_html(*engine, pages_path, filename, entry.page, outputs);
        !rendered) {
      return rendered;
    }
    // Site findings keep their report files but are no pages: they are listed apart and count
    // in no page figure or ranking.
    if (storage::is_site_finding(entry.page.crawl_config)) {
      findings.push_back(finding_summary(entry.page, std::move(filename), outputs));
      return OutputStatus::success();
    }
    // Counted before the site check: a page of another host adds to the count and the keyword
    // tables but gets no summary. With a site host set and 5 entries, of which 1 is a finding and
    // 1 is on another host, the index receives a count of 4 and 3 summaries.
    ++page_count;
    keywords.add_page(outputs.analyses);
    if (is_site_page(site_host, entry.page.url)) {
      summaries.push_back(PageSummary{entry.page.url, std::move(filename), outputs.issue_count()});
    }
    return OutputStatus::success();
  });
  if (!status) return status;

  auto index =
      engine->render("index_file.html",
                     build_index_context(base::now_local_time(), page_count, std::move(summaries),
                                         keywords.take_ranking(page_count), findings));
  if (!index) return OutputStatus::failure(index.error().display());
  return write_text_file((root / kHtmlIndexFileName).string(), *index);
}

}  // namespace tarvelin::output
