// The HTML report folder: "index.html" with the crawl's overview, and one report per page in
// "pages". Pages are rendered and written one at a time; the index keeps only each site page's
// summary and the keyword tables.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "quarnel/output/output_status.h"
#include "quarnel/output/session_pages.h"

namespace tarvelin::output {

inline constexpr std::string_view kHtmlIndexFileName = "index.html";
inline constexpr std::string_view kHtmlPagesFolderName = "pages";

// Writes the folder (created with its parents) from the templates of `template_dir` (or the
// built-in ones). `site_host` (the start URL's host, without port) picks the pages the index
// lists; none lists every page. Stops at the first error (templates, folders, a page's render
// or file, the index), keeping what was written; no index is written after a page failed.
OutputStatus write_html_folder(const SessionPages& pages, const std::string& folder,
                               const std::optional<std::string>& site_host,
                               const std::optional<std::string>& template_dir);

}  // namespace tarvelin::output
