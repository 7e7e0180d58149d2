/*
 * Folds a run's metrics into a map by name, scores that map and moves the recommendations across.
 */
#include "quarnel/analyzers/web_vitals_summary.h"

#include <algorithm>
#include <utility>

namespace tarvelin {
namespace {

constexpr double kFullScore = 100.0;
constexpr double kNeedsImprovementPenalty = 10.0;
constexpr double kPoorPenalty = 20.0;

double score_of(const std::map<std::string, WebVitalMetric>& metrics) {
  double score = kFullScore;
  for (const auto& [name, metric] : metrics) {
    if (metric.rating == VitalRating::kNeedsImprovement) score -= kNeedsImprovementPenalty;
    if (metric.rating == VitalRating::kPoor) score -= kPoorPenalty;
  }
  // Six poor metrics would give -20, which becomes 0; one poor and two needing improvement give
  // 60.
  return std::max(score, 0.0);
}

}  // namespace

WebVitalsSummary summarize_web_vitals(WebVitalsAnalyzer state) {
  WebVitalsSummary summary;
  for (WebVitalMetric& metric : state.metrics) {
    std::string name = metric.name;
    // A later metric of the same name replaces the earlier one, so the score counts that name
    // once.
    summary.metrics.insert_or_assign(std::move(name), std::move(metric));
  }
  summary.score = score_of(summary.metrics);
  summary.recommendations = std::move(state.recommendations);
  summary.recommendations_not_built = state.recommendations_not_built;
  return summary;
}

}  // namespace tarvelin
