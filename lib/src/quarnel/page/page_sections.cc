/*
 * Trims each section a page check hands over to the room left in the analyzer's budget, then moves
 * it into the analyzer. Fitting must come first, since the section is empty or unspecified after
 * the move.
 */
#include "quarnel/page/page_sections.h"

#include <utility>

#include "quarnel/page/section_fitting.h"

namespace tarvelin {

void PageSections::put(CssAnalysis css) {
  fit_css(analyzer_.output_budget, css);
  analyzer_.css_analysis = std::move(css);
}

void PageSections::put(StructuredDataAnalysis structured_data) {
  fit_structured_data(analyzer_.output_budget, structured_data);
  analyzer_.structured_data_analysis = std::move(structured_data);
}

void PageSections::put(JavaScriptAnalysis javascript) {
  fit_javascript(analyzer_.output_budget, javascript);
  analyzer_.javascript_analysis = std::move(javascript);
}

void PageSections::put(AccessibilityResult accessibility) {
  fit_accessibility(analyzer_.output_budget, accessibility);
  analyzer_.accessibility_analysis = std::move(accessibility);
}

// Records that were not built arrive as a count and are noted together with those trimmed here.
void PageSections::put(std::vector<LinkInfo> links, std::size_t not_built) {
  fit_link_records(analyzer_.output_budget, links, not_built);
  analyzer_.link_analysis = std::move(links);
}

}  // namespace tarvelin
