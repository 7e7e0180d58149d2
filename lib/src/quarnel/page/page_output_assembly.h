// The page result of an analysed page: the record the crawl engine stores as the page's
// "complete_analysis" output, and its text.
#pragma once

#include <string>

#include "quarnel/page/page_analyzer.h"
#include "quarnel/page_result/page_output.h"

namespace tarvelin {

// A record that owns copies of the analyzer's values; the analyzer is unchanged. The HTML,
// the checks, the settings and the XML flag stay out of it. Its issues end with one for each
// stored member whose entries were left out to fit the page's room (OutputBudget).
PageOutput build_page_output(const PageAnalyzer& analyzer);

// The same record, with the analyzer's values moved out of it instead of copied: a page of many
// links holds its links, link records and issues only once.
PageOutput build_page_output(PageAnalyzer&& analyzer);

// The indented JSON text of the analyzer's page result (45 members in their fixed order).
std::string page_output_json(const PageAnalyzer& analyzer);

// The stored JSON text of the analyzer's page result: compact, members sorted by name.
std::string page_output_stored_json_text(const PageAnalyzer& analyzer);

}  // namespace tarvelin
