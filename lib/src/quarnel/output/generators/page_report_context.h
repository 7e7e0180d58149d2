// What the page report templates see: the context of "page.html" gathered from a page's
// stored outputs, and the context of "page_file.html" that wraps the rendered body.
//
// Keys of "page.html" that the page's data does not provide are left out (not null), so a
// template can test them with `is defined`: description, author, hostname, sitename, the six
// social fields, web_vitals_*, ssl_expiration_date, accessibility_analysis, keyword_analysis,
// warnings (at most kReportedIssues of them), warnings_not_listed (the issues left out of
// that list, when there are any), field_vitals and the AI sections with their has_ flags.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "base/template/template_context.h"
#include "quarnel/output/generators/report_page_outputs.h"
#include "quarnel/storage/page_record.h"

namespace tarvelin::output {

// The page keyword list: the entries of ngrams_1, ngrams_2 and ngrams_3 (in that order, each
// in key order) whose counts are non-negative integers, as {"keyword", "score"} objects sorted
// by count, highest first, ties in that order; the first 50.
nlohmann::json page_keyword_list(const nlohmann::json& analysis);

base::tmpl::TemplateContext build_page_context(const storage::PageRecord& page,
                                               const ReportPageOutputs& outputs);

// url, title (the analysis title when it is a text, else "N/A") and page_content.
base::tmpl::TemplateContext build_page_file_context(const storage::PageRecord& page,
                                                    const ReportPageOutputs& outputs,
                                                    std::string page_content);

}  // namespace tarvelin::output
