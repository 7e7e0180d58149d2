// Fitting the sections of a page's result to the room its stored text has (OutputBudget).
//
// Each function keeps, of the entries of its lists in their order, those that fit their
// section's room, takes their bytes from the budget, and notes the rest as left out under the
// stored member's name. Counts and scores computed from the entries (the accessibility score,
// the web-vitals ratings, the word count) are the page's own and are not touched.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/keywords/keyword_signals.h"
#include "quarnel/page_result/accessibility_result.h"
#include "quarnel/page_result/css_analysis.h"
#include "quarnel/page_result/javascript_analysis.h"
#include "quarnel/page_result/link_info.h"
#include "quarnel/page_result/output_budget.h"
#include "quarnel/page_result/structured_data_analysis.h"
#include "quarnel/page_result/web_vital_metric.h"

namespace tarvelin {

struct KeywordText;
struct PageMetadata;
struct PageResources;

// Charges the page's address and the members of fixed size to the whole, then each metadata
// text as it will be written, escapes included; a text the whole has no room left for is left
// out of the metadata.
void charge_page_texts(OutputBudget& budget, std::string_view url, PageMetadata& metadata);

// Headings, then the additional texts, each level or name in its order.
void fit_texts(OutputBudget& budget, KeywordText& text);
// The links (stored twice, so each counts twice), then the stylesheets, scripts and images,
// with the entries the extraction did not build for want of room.
void fit_resources(OutputBudget& budget, PageResources& resources);
// The three n-gram maps, anew: what they took before is given back first. A map that does not
// fit keeps its most frequent n-grams (of equal counts, those first in text order).
void fit_ngrams(OutputBudget& budget, keywords::KeywordSignals& signals);
// The issues of each metric, then the recommendations. The issues a metric counts as not built
// and `recommendations_not_built` are entries past the lists that their check did not build
// for want of room: they are left out with the rest.
void fit_web_vitals(OutputBudget& budget, std::map<std::string, WebVitalMetric>& metrics,
                    std::vector<std::string>& recommendations,
                    std::size_t recommendations_not_built);
void fit_css(OutputBudget& budget, CssAnalysis& css);
void fit_structured_data(OutputBudget& budget, StructuredDataAnalysis& structured_data);
void fit_javascript(OutputBudget& budget, JavaScriptAnalysis& javascript);
void fit_accessibility(OutputBudget& budget, AccessibilityResult& accessibility);
// The link records, and `not_built` records past them that the link check did not build for
// want of room.
void fit_link_records(OutputBudget& budget, std::vector<LinkInfo>& links, std::size_t not_built);

}  // namespace tarvelin
