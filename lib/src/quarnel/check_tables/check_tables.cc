#include "quarnel/check_tables/check_tables.h"

#include <array>
#include <cstddef>

#include "quarnel/ai_readiness/render_gap.h"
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
#include "quarnel/analyzers/security_analyzer_certificate.h"
#include "quarnel/analyzers/structured_data_analyzer.h"
#include "quarnel/analyzers/url_analyzer.h"
#include "quarnel/analyzers/web_vitals_analyzer.h"
#include "quarnel/crawler/robots_blocked.h"
#include "quarnel/field_vitals/field_issues.h"
#include "quarnel/page_result/output_budget.h"
#include "quarnel/site_ai_readiness/ai_crawler_access.h"
#include "quarnel/site_ai_readiness/llms_txt.h"

namespace tarvelin {
namespace {

// Keys of the catalogue that no check of the library issues, whose levels are fixed all the
// same: stored crawls and the reports may name them.
constexpr IssueRule kUnissuedIssues[] = {
    {"http.client_error", Severity::kHigh},
    {"http.server_error", Severity::kHigh},
    {"http.redirect_chain", Severity::kMedium},
    {"meta.duplicate_title", Severity::kMedium},
    {"meta.duplicate_description", Severity::kMedium},
    {"meta.robots_nofollow_suggestion", Severity::kLow},
    {"link.to_redirect", Severity::kLow},
};
constexpr CheckTable kUnissuedTable = {"keys without a check", {}, kUnissuedIssues, {}};

// Addresses only, so the list is constant-initialised, whatever the order in which the units
// of the tables start.
constexpr std::array<const CheckTable*, 23> kCheckTables = {
    &ai_readiness::kRenderGapTable,
    &kCssAnalyzerTable,
    &kStructuredDataAnalyzerTable,
    &kJavaScriptAnalyzerTable,
    &kAccessibilityAnalyzerTable,
    &kLinkAnalyzerTable,
    &kContentAnalyzerTable,
    &kExternalLinkAnalyzerTable,
    &kUrlAnalyzerTable,
    &kInternationalizationAnalyzerTable,
    &kAiReadinessAnalyzerTable,
    &kMetadataAnalyzerTable,
    &kMobileAnalyzerTable,
    &kPerformanceAnalyzerTable,
    &kSecurityAnalyzerTable,
    &kWebVitalsAnalyzerTable,
    &kCertificateCheckTable,
    &kOutputBudgetTable,
    &crawler::kRobotsBlockedTable,
    &kFieldVitalsIssuesTable,
    &ai_readiness::kLlmsTxtTable,
    &ai_readiness::kAiCrawlerAccessTable,
    &kUnissuedTable,
};

}  // namespace

std::span<const CheckTable* const> check_tables() noexcept { return kCheckTables; }

std::span<const std::span<const IssueRule>> issue_rule_lists() noexcept {
  static const auto lists = [] {
    std::array<std::span<const IssueRule>, kCheckTables.size()> rules;
    for (std::size_t index = 0; index < kCheckTables.size(); ++index) {
      rules[index] = kCheckTables[index]->issues;
    }
    return rules;
  }();
  return lists;
}

}  // namespace tarvelin
