/*
 * Builds the facts, lets the check fill a local list through its sink, and returns that list or
 * the error.
 */
#include "quarnel/analyzers/run_on_document.h"

#include <utility>
#include <vector>

#include "quarnel/issues/issue_sink.h"
#include "quarnel/page_facts/page_facts.h"

namespace tarvelin {

AnalyzerResult run_on_document(Analyzer& check, const base::html::Document& document,
                               const base::Url& page_url, const OutputBudget* budget) {
  const PageFacts facts(document, budget);
  std::vector<WarningOutput> issues;
  IssueList list(issues);
  // An error replaces the result, so issues gathered before it are dropped.
  if (auto error = check.check(facts, page_url, list)) return std::move(*error);
  return issues;
}

}  // namespace tarvelin
