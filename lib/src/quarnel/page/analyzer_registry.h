// Which per-page checks run on a page, and in what order: one row per check.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "quarnel/analyzers/accessibility_analyzer.h"
#include "quarnel/analyzers/ai_readiness_analyzer.h"
#include "quarnel/analyzers/analyzer.h"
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
#include "quarnel/audit/category_filter.h"
#include "quarnel/audit/check_table.h"
#include "quarnel/page/page_analyzer_factory.h"

namespace tarvelin {

// Names a check for selection and tests; kPageChecks gives the running order.
enum class AnalyzerKind : std::uint8_t {
  kCss,
  kStructuredData,
  kJavaScript,
  kAccessibility,
  kLinks,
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

struct PageCheck {
  AnalyzerKind kind;
  std::string_view name;    // the kind's name, as tests print it
  const CheckTable* table;  // its gates decide whether the check runs; none: every HTML page
  bool runs_on_xml;
  PageCheckBuilder build;
};

// Every per-page check, in running order. The order decides which of two issues with the same
// message survives on the page. The checks up to the link check read the markup; those after it
// are the ones select_page_analyzers() gives.
inline constexpr auto kPageChecks = std::to_array<PageCheck>({
    {AnalyzerKind::kCss, "kCss", &kCssAnalyzerTable, false, build_check<CssAnalyzer>},
    {AnalyzerKind::kStructuredData, "kStructuredData", &kStructuredDataAnalyzerTable, true,
     build_structured_data_check},
    {AnalyzerKind::kJavaScript, "kJavaScript", &kJavaScriptAnalyzerTable, false,
     build_check<JavaScriptAnalyzer>},
    {AnalyzerKind::kAccessibility, "kAccessibility", &kAccessibilityAnalyzerTable, false,
     build_check<AccessibilityAnalyzer>},
    {AnalyzerKind::kLinks, "kLinks", &kLinkAnalyzerTable, true, build_check<LinkAnalyzer>},
    {AnalyzerKind::kContent, "kContent", &kContentAnalyzerTable, false,
     build_check<ContentAnalyzer>},
    {AnalyzerKind::kExternalLink, "kExternalLink", &kExternalLinkAnalyzerTable, true,
     build_external_link_check},
    {AnalyzerKind::kUrl, "kUrl", &kUrlAnalyzerTable, true, build_check<UrlAnalyzer>},
    {AnalyzerKind::kInternationalization, "kInternationalization",
     &kInternationalizationAnalyzerTable, false, build_check<InternationalizationAnalyzer>},
    {AnalyzerKind::kAiReadiness, "kAiReadiness", &kAiReadinessAnalyzerTable, false,
     build_check<AiReadinessAnalyzer>},
    {AnalyzerKind::kMetadata, "kMetadata", &kMetadataAnalyzerTable, false,
     build_check<MetadataAnalyzer>},
    {AnalyzerKind::kMobile, "kMobile", &kMobileAnalyzerTable, false, build_check<MobileAnalyzer>},
    {AnalyzerKind::kPerformance, "kPerformance", &kPerformanceAnalyzerTable, false,
     build_check<PerformanceAnalyzer>},
    {AnalyzerKind::kSecurity, "kSecurity", &kSecurityAnalyzerTable, false,
     build_check<SecurityAnalyzer>},
    {AnalyzerKind::kWebVitals, "kWebVitals", &kWebVitalsAnalyzerTable, false,
     build_web_vitals_check},
});

// The kind's row name ("kCss"); empty for a value no row has.
std::string_view analyzer_kind_name(AnalyzerKind kind) noexcept;
// Writes analyzer_kind_name(kind), so that a failing test names the check.
std::ostream& operator<<(std::ostream& out, AnalyzerKind kind);

struct AnalyzerSelection {
  bool is_xml = false;
  bool disable_external_links = false;
};

// Every check the filter enables for a page, in running order: a check whose table has no gate
// runs on every HTML page, whatever its profile; an XML page gets only the checks that run on
// XML; the external-link check stays out when the settings switch it off.
std::vector<AnalyzerKind> select_page_checks(const CategoryFilter& filter, AnalyzerSelection page);

// Those of select_page_checks() after the link check.
std::vector<AnalyzerKind> select_page_analyzers(const CategoryFilter& filter,
                                                AnalyzerSelection page);

// Builds one fresh check of a kind for the page; null when this build has no check of that
// kind.
using AnalyzerFactory = std::function<std::unique_ptr<Analyzer>(AnalyzerKind)>;

// Replaces `analyzers` by fresh objects for `kinds`, in their order, so no state passes from
// one page to the next.
void build_page_analyzers(AnalyzerList& analyzers, std::span<const AnalyzerKind> kinds,
                          const AnalyzerFactory& factory);

// A fresh check of `kind` in its initial state, built by its row; null for a kind no row has.
std::unique_ptr<Analyzer> create_page_check(AnalyzerKind kind, const PageCheckContext& page);

}  // namespace tarvelin
