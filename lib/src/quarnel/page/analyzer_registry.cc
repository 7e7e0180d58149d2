#include "quarnel/page/analyzer_registry.h"

#include <array>

#include "quarnel/analyzers/ai_readiness_analyzer.h"
#include "quarnel/analyzers/content_analyzer.h"
#include "quarnel/analyzers/external_link_analyzer.h"
#include "quarnel/analyzers/internationalization_analyzer.h"
#include "quarnel/analyzers/metadata_analyzer.h"
#include "quarnel/analyzers/mobile_analyzer.h"
#include "quarnel/analyzers/performance_analyzer.h"
#include "quarnel/analyzers/security_analyzer.h"
#include "quarnel/analyzers/url_analyzer.h"
#include "quarnel/analyzers/web_vitals_analyzer.h"

namespace tarvelin {
namespace {

struct PageCheck {
  AnalyzerKind kind;
  const CheckTable* table;  // its gates decide whether the check runs
  bool runs_on_xml;
};

// In running order.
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

}  // namespace

std::vector<AnalyzerKind> select_page_analyzers(const CategoryFilter& filter,
                                                AnalyzerSelection page) {
  std::vector<AnalyzerKind> kinds;
  for (const PageCheck& check : kPageChecks) {
    if (page.is_xml && !check.runs_on_xml) continue;
    if (check.kind == AnalyzerKind::kExternalLink && page.disable_external_links) continue;
    if (filter.any_enabled(check.table->gates)) kinds.push_back(check.kind);
  }
  return kinds;
}

void build_page_analyzers(AnalyzerList& analyzers, const CategoryFilter& filter,
                          AnalyzerSelection page, const AnalyzerFactory& factory) {
  analyzers.clear();
  for (AnalyzerKind kind : select_page_analyzers(filter, page)) {
    if (auto analyzer = factory(kind)) analyzers.push_back(std::move(analyzer));
  }
}

}  // namespace tarvelin
