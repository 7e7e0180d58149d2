// Running one check on a parsed document outside a page's analysis.
#pragma once

#include "base/html/document.h"
#include "base/url.h"
#include "quarnel/analyzers/analyzer.h"
#include "quarnel/page_result/output_budget.h"

namespace tarvelin {

// Gathers the document's facts and runs `check` on them as the page analysis does, keeping the
// issues in the order handed over; or the reason the check gave up. `budget`, when given, is
// the room of the page's stored result that the facts report, which must outlive the call.
AnalyzerResult run_on_document(Analyzer& check, const base::html::Document& document,
                               const base::Url& page_url, const OutputBudget* budget = nullptr);

}  // namespace tarvelin
