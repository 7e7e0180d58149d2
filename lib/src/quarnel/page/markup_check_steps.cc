#include "quarnel/page/markup_check_steps.h"

#include <utility>

#include "quarnel/analyzers/css_analyzer.h"
#include "quarnel/analyzers/javascript_analyzer.h"
#include "quarnel/analyzers/structured_data_analyzer.h"

namespace tarvelin {

void run_css_step(PageAnalyzer& analyzer, const base::html::Document& document,
                  IssueMerge& issues) {
  CssAnalyzer css;
  issues.merge(analyze_css(css, document));
  analyzer.css_analysis = std::move(css.analysis);
}

void run_structured_data_step(PageAnalyzer& analyzer, const base::html::Document& document,
                              IssueMerge& issues) {
  StructuredDataAnalyzer structured_data;
  issues.merge(analyze_structured_data(structured_data, document));
  analyzer.structured_data_analysis = StructuredDataAnalysis{
      std::move(structured_data.json_ld_items), std::move(structured_data.microdata_items),
      std::move(structured_data.rdfa_items)};
}

void run_javascript_step(PageAnalyzer& analyzer, const base::html::Document& document,
                         const base::Url& page_url, IssueMerge& issues) {
  JavaScriptAnalyzer javascript;
  issues.merge(analyze_javascript(javascript, document, page_url));
  analyzer.javascript_analysis =
      JavaScriptAnalysis{std::move(javascript.scripts), std::move(javascript.third_party_domains)};
}

}  // namespace tarvelin
