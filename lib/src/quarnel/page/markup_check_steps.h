// The checks of a page's scripts, structured data and styles, as steps of the page pipeline:
// each runs a fresh check on the document, merges its issues and keeps its record in the
// page's result.
#pragma once

#include "base/html/document.h"
#include "base/url.h"
#include "quarnel/page/page_analyzer.h"
#include "quarnel/page/page_analyzer_issues.h"

namespace tarvelin {

void run_css_step(PageAnalyzer& analyzer, const base::html::Document& document, IssueMerge& issues);
void run_structured_data_step(PageAnalyzer& analyzer, const base::html::Document& document,
                              IssueMerge& issues);
void run_javascript_step(PageAnalyzer& analyzer, const base::html::Document& document,
                         const base::Url& page_url, IssueMerge& issues);

}  // namespace tarvelin
