/*
 * Runs the style, structured data and script checks, each on a check object that lives for one
 * call. The check reports into `issues`, then its results are fitted to the output budget that the
 * three steps share, and only then moved into the PageAnalyzer.
 */
#include "quarnel/page/markup_check_steps.h"

#include <algorithm>
#include <utility>

#include "quarnel/analyzers/css_analyzer.h"
#include "quarnel/analyzers/javascript_analyzer.h"
#include "quarnel/analyzers/structured_data_analyzer.h"
#include "quarnel/page/section_fitting.h"

namespace tarvelin {

void run_css_step(PageAnalyzer& analyzer, const base::html::Document& document,
                  IssueMerge& issues) {
  CssAnalyzer css;
  css.check(PageFacts(document), analyzer.base_url(), issues);
  if (css.analysis) fit_css(analyzer.output_budget, *css.analysis);
  // Assigned even when the check gave no analysis, so a result from an earlier run does not stay
  // behind.
  analyzer.css_analysis = std::move(css.analysis);
}

void run_structured_data_step(PageAnalyzer& analyzer, const base::html::Document& document,
                              IssueMerge& issues) {
  // The limit has to be set before check() runs, and is only ever lowered: a limit of 1000 with
  // room for 300 becomes 300, with room for 5000 it stays 1000.
  StructuredDataAnalyzer structured_data;
  // The markup items of a small page are bounded by its room before they are built.
  structured_data.item_property_bytes =
      std::min(structured_data.item_property_bytes,
               analyzer.output_budget.room(OutputSection::kStructuredData));
  structured_data.check(PageFacts(document), analyzer.base_url(), issues);
  StructuredDataAnalysis analysis{std::move(structured_data.json_ld_items),
                                  std::move(structured_data.microdata_items),
                                  std::move(structured_data.rdfa_items)};
  fit_structured_data(analyzer.output_budget, analysis);
  analyzer.structured_data_analysis = std::move(analysis);
}

void run_javascript_step(PageAnalyzer& analyzer, const base::html::Document& document,
                         const base::Url& page_url, IssueMerge& issues) {
  JavaScriptAnalyzer javascript;
  // Takes the page's own URL, where the other two steps pass analyzer.base_url().
  javascript.check(PageFacts(document), page_url, issues);
  JavaScriptAnalysis analysis{std::move(javascript.scripts),
                              std::move(javascript.third_party_domains)};
  fit_javascript(analyzer.output_budget, analysis);
  analyzer.javascript_analysis = std::move(analysis);
}

}  // namespace tarvelin
