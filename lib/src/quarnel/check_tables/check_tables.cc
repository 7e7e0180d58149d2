#include "quarnel/check_tables/check_tables.h"

#include <array>
#include <cstddef>

#include "quarnel/ai_readiness/render_gap.h"
#include "quarnel/analyzers/security_analyzer_certificate.h"
#include "quarnel/crawler/robots_blocked.h"
#include "quarnel/field_vitals/field_issues.h"
#include "quarnel/page/analyzer_registry.h"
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

// The tables of the page's other producers of issues, the crawl's and the site-level checks,
// which follow the per-page checks.
constexpr auto kLaterTables = std::to_array<const CheckTable*>({
    &kCertificateCheckTable,
    &kOutputBudgetTable,
    &crawler::kRobotsBlockedTable,
    &kFieldVitalsIssuesTable,
    &ai_readiness::kLlmsTxtTable,
    &ai_readiness::kAiCrawlerAccessTable,
    &kUnissuedTable,
});

// Addresses only, so the list is constant-initialised, whatever the order in which the units
// of the tables start. The rendering gap's issues go onto a page before its checks run.
constexpr auto kCheckTables = [] {
  std::array<const CheckTable*, 1 + kPageChecks.size() + kLaterTables.size()> tables{};
  auto next = tables.begin();
  *next++ = &ai_readiness::kRenderGapTable;
  for (const PageCheck& check : kPageChecks) *next++ = check.table;
  for (const CheckTable* table : kLaterTables) *next++ = table;
  return tables;
}();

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
