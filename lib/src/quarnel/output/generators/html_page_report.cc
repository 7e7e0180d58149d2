#include "quarnel/output/generators/html_page_report.h"

#include <filesystem>
#include <utility>

#include "quarnel/output/generators/page_report_context.h"
#include "quarnel/output/output_file.h"
#include "quarnel/output/safe_names.h"

namespace tarvelin::output {

std::string page_report_file_name(const std::string& url) { return page_file_name(url, ".html"); }

OutputStatus render_page_html(const base::tmpl::TemplateEngine& engine,
                              const std::string& pages_folder, const PageWithOutputs& page) {
  return render_page_html(engine, pages_folder, page.page, parse_report_page_outputs(page.outputs));
}

OutputStatus render_page_html(const base::tmpl::TemplateEngine& engine,
                              const std::string& pages_folder, const storage::PageRecord& page,
                              const ReportPageOutputs& outputs) {
  auto body = engine.render("page.html", build_page_context(page, outputs));
  if (!body) return OutputStatus::failure(body.error().display());
  auto file =
      engine.render("page_file.html", build_page_file_context(page, outputs, std::move(*body)));
  if (!file) return OutputStatus::failure(file.error().display());
  const std::filesystem::path path =
      std::filesystem::path(pages_folder) / page_report_file_name(page.url);
  return write_text_file(path.string(), *file);
}

}  // namespace tarvelin::output
