/*
 * Judges a page in two stages and passes the findings to the page's sink. The rendering check runs
 * first, and an issue from it ends the run. Otherwise the entity and answerability issues are
 * joined into one list, which check() gives to forward().
 */
#include "quarnel/analyzers/ai_readiness_analyzer.h"

#include <utility>

#include "quarnel/ai_readiness/answerability.h"
#include "quarnel/ai_readiness/entities.h"
#include "quarnel/ai_readiness/render_gap.h"

namespace tarvelin {

namespace {
constexpr Category kAiReadinessAnalyzerGates[] = {Category::kAiReadiness};
// The two keys check_client_rendering() can issue are not listed here: kRenderGapTable declares
// them with their severity.
constexpr IssueRule kAiReadinessAnalyzerIssues[] = {
    {"ai_readiness.no_question_headings", Severity::kLow},
    {"ai_readiness.no_extractable_structure", Severity::kHigh},
    {"ai_readiness.faq_markup_not_visible", Severity::kHigh},
    {"ai_readiness.no_same_as", Severity::kLow},
    {"ai_readiness.article_without_author", Severity::kHigh},
    {"ai_readiness.author_not_visible", Severity::kLow},
    {"ai_readiness.article_without_publisher", Severity::kHigh},
    {"ai_readiness.article_without_date", Severity::kMedium},
    {"ai_readiness.article_without_modified_date", Severity::kLow},
};
}  // namespace

constexpr CheckTable kAiReadinessAnalyzerTable = {
    "AI readiness", kAiReadinessAnalyzerGates, kAiReadinessAnalyzerIssues, {}};

std::optional<AnalyzerError> AiReadinessAnalyzer::check(const PageFacts& facts,
                                                        const base::Url& /*url*/, IssueSink& sink) {
  // The list becomes the first alternative of AnalyzerResult, so forward() takes its issue path
  // and returns nullopt.
  return forward(ai_readiness_page_checks(facts), sink);
}

std::vector<WarningOutput> ai_readiness_page_checks(const PageFacts& facts) {
  std::vector<WarningOutput> issues = ai_readiness::check_client_rendering(facts);
  if (!issues.empty()) return issues;
  issues = ai_readiness::check_entities(facts);
  std::vector<WarningOutput> answerability = ai_readiness::check_answerability(facts);
  // Appending keeps the entity issues first, the order in which the sink receives them.
  issues.insert(issues.end(), std::make_move_iterator(answerability.begin()),
                std::make_move_iterator(answerability.end()));
  return issues;
}

}  // namespace tarvelin
