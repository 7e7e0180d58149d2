// Which per-page checks run on a page, and in what order.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "quarnel/analyzers/analyzer.h"
#include "quarnel/audit/category_filter.h"

namespace tarvelin {

// The checks of a page, in the order they run. The order decides which of two issues with the
// same message survives on the page.
enum class AnalyzerKind : std::uint8_t {
  kCss,
  kStructuredData,
  kJavaScript,
  kAccessibility,
  kLinks,
  // The checks of select_page_analyzers().
  kContent,
  kExternalLink,
  kUrl,
  kInternationalization,
  kAiReadiness,
  kMetadata,
  kMobile,
  kPerformance,
  kSecurity,
  kWebVitals,
};

struct AnalyzerSelection {
  bool is_xml = false;
  bool disable_external_links = false;
};

// Every check the filter enables for a page, in running order: the CSS check (every HTML
// page, whatever its profile), the structured-data check (any page), the JavaScript check
// (HTML pages), the accessibility check (every HTML page, whatever its profile), the link
// check (any page), then those of select_page_analyzers().
std::vector<AnalyzerKind> select_page_checks(const CategoryFilter& filter, AnalyzerSelection page);

// The checks after the link check that the filter enables for a page, in running order. An XML
// page gets only the external-link and URL checks.
std::vector<AnalyzerKind> select_page_analyzers(const CategoryFilter& filter,
                                                AnalyzerSelection page);

// Builds one fresh check of a kind for the page; null when this build has no check of that
// kind.
using AnalyzerFactory = std::function<std::unique_ptr<Analyzer>(AnalyzerKind)>;

using AnalyzerList = std::vector<std::unique_ptr<Analyzer>>;

// Replaces `analyzers` by fresh objects for `kinds`, in their order, so no state passes from
// one page to the next.
void build_page_analyzers(AnalyzerList& analyzers, std::span<const AnalyzerKind> kinds,
                          const AnalyzerFactory& factory);

}  // namespace tarvelin
