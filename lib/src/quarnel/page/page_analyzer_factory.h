// Builds the checks of one page for the registry.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "quarnel/analyzers/analyzer.h"
#include "quarnel/issues/warning_output.h"
#include "quarnel/page/analyzer_registry.h"
#include "quarnel/page_result/output_budget.h"
#include "quarnel/providers/analyzer_settings.h"

namespace tarvelin {

// What a check may take from the page when it is built.
struct PageCheckContext {
  std::string_view page_url;  // the page URL as the crawl engine gave it
  const AnalyzerSettings& settings;
  // The issues of the page analyzer's own web-vitals run on this page, when it made one: the
  // category's check then reports them again instead of repeating the same estimates on the
  // same document.
  const std::vector<WarningOutput>* web_vitals_issues = nullptr;
  // The room of the page's stored result, when the check runs in a page's analysis: the
  // structured-data check bounds the markup items it builds by the room its section has left
  // when it runs, so that a small page's items are bounded before they are built.
  const OutputBudget* output_budget = nullptr;
};

// A fresh check of `kind` in its initial state; null for a kind this build has no check of.
std::unique_ptr<Analyzer> create_page_check(AnalyzerKind kind, const PageCheckContext& page);

}  // namespace tarvelin
