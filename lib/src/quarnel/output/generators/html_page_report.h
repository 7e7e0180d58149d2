// One page's report file in the HTML folder: "page.html" rendered with the page's context,
// wrapped by "page_file.html", written to the pages folder under the page's file name.
#pragma once

#include <string>
#include <string_view>

#include "base/template/template_engine.h"
#include "quarnel/output/generators/report_page_outputs.h"
#include "quarnel/output/output_status.h"
#include "quarnel/storage/page_record.h"

namespace tarvelin::output {

// What follows the page's file name in its report's name.
inline constexpr std::string_view kPageReportExtension = ".html";

// Renders the page's file from its row and parsed outputs and writes it into `pages_folder`
// as `file_name` and kPageReportExtension, replacing a file of that name. Errors: the engine's
// render error, or the system's error of the file.
OutputStatus render_page_html(const base::tmpl::TemplateEngine& engine,
                              const std::string& pages_folder, std::string_view file_name,
                              const storage::PageRecord& page, const ReportPageOutputs& outputs);

}  // namespace tarvelin::output
