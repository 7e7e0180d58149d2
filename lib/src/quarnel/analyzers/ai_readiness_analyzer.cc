#include "quarnel/analyzers/ai_readiness_analyzer.h"

#include "quarnel/ai_readiness/answerability.h"
#include "quarnel/ai_readiness/entities.h"
#include "quarnel/ai_readiness/render_gap.h"

namespace tarvelin {

AnalyzerResult AiReadinessAnalyzer::analyze(const base::html::Document& document,
                                            const base::Url& /*url*/) {
  return ai_readiness_page_checks(document);
}

std::vector<WarningOutput> ai_readiness_page_checks(const base::html::Document& document) {
  std::vector<WarningOutput> issues = ai_readiness::check_client_rendering(document);
  if (!issues.empty()) return issues;
  issues = ai_readiness::check_entities(document);
  std::vector<WarningOutput> answerability = ai_readiness::check_answerability(document);
  issues.insert(issues.end(), std::make_move_iterator(answerability.begin()),
                std::make_move_iterator(answerability.end()));
  return issues;
}

}  // namespace tarvelin
