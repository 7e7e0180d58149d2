#include "quarnel/page/analyzer_registry.h"

#include <array>

#include <span>

#include "quarnel/analyzers/accessibility_analyzer.h"
#include "quarnel/analyzers/ai_readiness_analyzer.h"
#include "quarnel/analyzers/content_analyzer.h"
#include "quarnel/analyzers/css_analyzer.h"
#include "quarnel/analyzers/external_link_analyzer.h"
#include "quarnel/analyzers/internationalization_analyzer.h"
#include "quarnel/analyzers/javascript_analyzer.h"
#include "quarnel/analyzers/link_analyzer.h"
#include "quarnel/analyzers/metadata_analyzer.h"
#include "quarnel/analyzers/mobile_analyzer.h"
#include "quarnel/analyzers/performance_analyzer.h"
#include "quarnel/analyzers/security_analyzer.h"
#include "quarnel/analyzers/structured_data_analyzer.h"
#include "quarnel/analyzers/url_analyzer.h"
#include "quarnel/analyzers/web_vitals_analyzer.h"

namespace tarvelin {
namespace {

struct PageCheck {
  AnalyzerKind kind;
  const CheckTable* table;  // its gates decide whether the check runs
  bool runs_on_xml;
};

// The checks up to the link check, in running order. The CSS and accessibility checks have no
// gate: they run on every HTML page, whatever its profile.
constexpr std::array<PageCheck, 5> kFirstChecks = {{
    {AnalyzerKind::kCss, &kCssAnalyzerTable, false},
    {AnalyzerKind::kStructuredData, &kStructuredDataAnalyzerTable, true},
    {AnalyzerKind::kJavaScript, &kJavaScriptAnalyzerTable, false},
    {AnalyzerKind::kAccessibility, &kAccessibilityAnalyzerTable, false},
    {AnalyzerKind::kLinks, &kLinkAnalyzerTable, true},
}};

// The checks after the link check, in running order.
constexpr std::array<PageCheck, 10> kPageChecks = {{
    {AnalyzerKind::kContent, &kContentAnalyzerTable, false},
    {AnalyzerKind::kExternalLink, &kExternalLinkAnalyzerTable, true},
    {AnalyzerKind::kUrl, &kUrlAnalyzerTable, true},
    {AnalyzerKind::kInternationalization, &kInternationalizationAnalyzerTable, false},
    {AnalyzerKind::kAiReadiness, &kAiReadinessAnalyzerTable, false},
    {AnalyzerKind::kMetadata, &kMetadataAnalyzerTable, false},
    {AnalyzerKind::kMobile, &kMobileAnalyzerTable, false},
    {AnalyzerKind::kPerformance, &kPerformanceAnalyzerTable, false},
    {AnalyzerKind::kSecurity, &kSecurityAnalyzerTable, false},
    {AnalyzerKind::kWebVitals, &kWebVitalsAnalyzerTable, false},
}};

// Appends the kinds of `checks` that run on the page, in their order.
void select(std::span<const PageCheck> checks, const CategoryFilter& filter, AnalyzerSelection page,
            std::vector<AnalyzerKind>& kinds) {
  for (const PageCheck& check : checks) {
    if (page.is_xml && !check.runs_on_xml) continue;
    if (check.kind == AnalyzerKind::kExternalLink && page.disable_external_links) continue;
    const std::span<const Category> gates = check.table->gates;
    if (gates.empty() || filter.any_enabled(gates)) kinds.push_back(check.kind);
  }
}

}  // namespace

std::vector<AnalyzerKind> select_page_checks(const CategoryFilter& filter, AnalyzerSelection page) {
  std::vector<AnalyzerKind> kinds;
  select(kFirstChecks, filter, page, kinds);
  select(kPageChecks, filter, page, kinds);
  return kinds;
}

std::vector<AnalyzerKind> select_page_analyzers(const CategoryFilter& filter,
                                                AnalyzerSelection page) {
  std::vector<AnalyzerKind> kinds;
  select(kPageChecks, filter, page, kinds);
  return kinds;
}

void build_page_analyzers(AnalyzerList& analyzers, std::span<const AnalyzerKind> kinds,
                          const AnalyzerFactory& factory) {
  analyzers.clear();
  for (AnalyzerKind kind : kinds) {
    if (auto analyzer = factory(kind)) analyzers.push_back(std::move(analyzer));
  }
}

}  // namespace tarvelin
