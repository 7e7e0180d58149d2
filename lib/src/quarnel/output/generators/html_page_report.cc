/*
 * Produces one page's report by rendering twice: the page body first, then the surrounding file
 * with that body moved into its context. Both renders finish before the write, so a render error
 * leaves an earlier report in place.
 */
#include "quarnel/output/generators/html_page_report.h"

#include <filesystem>
#include <utility>

#include "quarnel/output/generators/page_report_context.h"
#include "quarnel/output/output_file.h"

namespace tarvelin::output {

OutputStatus render_page_html(const base::tmpl::TemplateEngine& engine,
                              const std::string& pages_folder, std::string_view file_name,
                              const storage::PageRecord& page, const ReportPageOutputs& outputs) {
  auto body = engine.render("page.html", build_page_context(page, outputs));
  if (!body) return OutputStatus::failure(body.error().display());
  auto file =
      engine.render("page_file.html", build_page_file_context(page, outputs, std::move(*body)));
  if (!file) return OutputStatus::failure(file.error().display());
  // The extension is appended, not substituted, so a dot in the name survives: "a.b" becomes
  // "a.b.html".
  const std::filesystem::path path =
      std::filesystem::path(pages_folder) / std::string(file_name).append(kPageReportExtension);
  return write_text_file(path.string(), *file);
}

}  // namespace tarvelin::output
