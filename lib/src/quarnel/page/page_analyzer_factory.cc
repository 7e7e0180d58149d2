#include "quarnel/page/page_analyzer_factory.h"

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

// One case per kind, each building its check.
std::unique_ptr<Analyzer> create_page_check(AnalyzerKind kind,
                                            [[maybe_unused]] const PageCheckContext& page) {
  switch (kind) {
    case AnalyzerKind::kContent:
      return std::make_unique<ContentAnalyzer>();
    case AnalyzerKind::kExternalLink:
      return std::make_unique<ExternalLinkAnalyzer>(std::string(page.page_url), page.settings);
    case AnalyzerKind::kUrl:
      return std::make_unique<UrlAnalyzer>();
    case AnalyzerKind::kInternationalization:
      return std::make_unique<InternationalizationAnalyzer>();
    case AnalyzerKind::kAiReadiness:
      return nullptr;
    case AnalyzerKind::kMetadata:
      return std::make_unique<MetadataAnalyzer>();
    case AnalyzerKind::kMobile:
      return std::make_unique<MobileAnalyzer>();
    case AnalyzerKind::kPerformance:
      return std::make_unique<PerformanceAnalyzer>();
    case AnalyzerKind::kSecurity:
      return std::make_unique<SecurityAnalyzer>();
    case AnalyzerKind::kWebVitals:
      return std::make_unique<WebVitalsAnalyzer>();
  }
  return nullptr;
}

}  // namespace tarvelin
