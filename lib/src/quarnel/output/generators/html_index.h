// The index page of the HTML folder: which pages belong to the site, their summaries, the
// path-depth order, and the context of "index_file.html".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/template/template_context.h"
#include "quarnel/output/generators/keyword_analysis.h"

namespace tarvelin::output {

// One page entry of the index: its URL, its report's file name without ".html", its issues.
struct PageSummary {
  std::string url;
  std::string filename;
  std::uint64_t issues = 0;
};

// A site finding as the index shows it, apart from the pages: what it is about ("AI
// readiness" or "Field data"), the row's URL and report file, and its issues' messages.
struct SiteFindingSummary {
  std::string kind;
  std::string url;
  std::string filename;
  std::uint64_t issues = 0;
  std::vector<std::string> messages;
};

// Whether the page at `page_url` belongs to the site of `site_host`: every page when there is
// no host; otherwise the page's host, and the site host, each without a leading "www.", must
// be equal or the page's host must end with "." and the site host. A URL that does not parse
// or has no host does not belong.
bool is_site_page(const std::optional<std::string>& site_host, std::string_view page_url);

// Path-depth order: fewer '/' in the whole URL first, then byte order (a prefix first).
bool compare_url_depth(std::string_view a, std::string_view b);

// The index context: date, total_pages (every delivered page that is not a site finding),
// total_issues and avg_issues (over the site pages' summaries, averaged over total_pages),
// top_pages (the ten summaries with the most issues, ties in page order), sorted_pages (all
// summaries in path-depth order), keyword_analysis (the whole ranking) and site_findings (each
// {kind, url, filename, issues, messages}, in page order; left out when there are none). The
// two long lists are made item by item when a template reads them.
base::tmpl::TemplateContext build_index_context(std::string date, std::uint64_t total_pages,
                                                std::vector<PageSummary> summaries,
                                                std::vector<KeywordScore> keywords,
                                                const std::vector<SiteFindingSummary>& findings);

}  // namespace tarvelin::output
