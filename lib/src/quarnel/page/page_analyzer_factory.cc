#include "quarnel/page/page_analyzer_factory.h"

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

// Reports issues found before the check was built: those of a run on the same document.
class FoundIssues final : public Analyzer {
 public:
  explicit FoundIssues(std::vector<WarningOutput> issues) : issues_(std::move(issues)) {}

  AnalyzerResult analyze(const base::html::Document&, const base::Url&) override { return issues_; }

 private:
  std::vector<WarningOutput> issues_;
};

}  // namespace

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
      return std::make_unique<AiReadinessAnalyzer>();
    case AnalyzerKind::kMetadata:
      return std::make_unique<MetadataAnalyzer>();
    case AnalyzerKind::kMobile:
      return std::make_unique<MobileAnalyzer>();
    case AnalyzerKind::kPerformance:
      return std::make_unique<PerformanceAnalyzer>();
    case AnalyzerKind::kSecurity:
      return std::make_unique<SecurityAnalyzer>();
    case AnalyzerKind::kWebVitals:
      if (page.web_vitals_issues) return std::make_unique<FoundIssues>(*page.web_vitals_issues);
      return std::make_unique<WebVitalsAnalyzer>();
  }
  return nullptr;
}

}  // namespace tarvelin
