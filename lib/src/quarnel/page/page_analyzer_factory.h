// Builds the category-gated checks of one page for the registry.
#pragma once

#include <memory>
#include <string_view>

#include "quarnel/analyzers/analyzer.h"
#include "quarnel/page/analyzer_registry.h"
#include "quarnel/providers/analyzer_settings.h"

namespace tarvelin {

// What a check may take from the page when it is built.
struct PageCheckContext {
  std::string_view page_url;  // the page URL as the crawl engine gave it
  const AnalyzerSettings& settings;
};

// A fresh check of `kind` in its initial state; null for a kind this build has no check of.
std::unique_ptr<Analyzer> create_page_check(AnalyzerKind kind, const PageCheckContext& page);

}  // namespace tarvelin
