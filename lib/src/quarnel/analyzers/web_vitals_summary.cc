#include "quarnel/analyzers/web_vitals_summary.h"

#include <algorithm>

namespace tarvelin {
namespace {

constexpr double kFullScore = 100.0;
constexpr double kNeedsImprovementPenalty = 10.0;
constexpr double kPoorPenalty = 20.0;

std::string joined_messages(const std::vector<WarningOutput>& issues) {
  std::string joined;
  for (const WarningOutput& issue : issues) {
    if (!joined.empty()) joined += ", ";
    joined += issue.message;
  }
  return joined;
}

double score_of(const std::map<std::string, WebVitalMetric>& metrics) {
  double score = kFullScore;
  for (const auto& [name, metric] : metrics) {
    if (metric.rating == VitalRating::kNeedsImprovement) score -= kNeedsImprovementPenalty;
    if (metric.rating == VitalRating::kPoor) score -= kPoorPenalty;
  }
  return std::max(score, 0.0);
}

}  // namespace

WebVitalsSummary summarize_web_vitals(const WebVitalsAnalyzer& state) {
  WebVitalsSummary summary;
  for (const WebVitalMetric& metric : state.metrics)
    summary.metrics.insert_or_assign(metric.name, metric);
  summary.resources = state.resources;
  summary.score = score_of(summary.metrics);
  for (const auto& [name, metric] : summary.metrics) {
    if (metric.rating == VitalRating::kGood) continue;
    summary.recommendations.push_back("Improve " + name +
                                      " metric: " + joined_messages(metric.issues));
  }
  for (const VitalsResource& resource : summary.resources) {
    if (resource.issues.empty()) continue;
    summary.recommendations.push_back("Optimize " + resource.resource_type +
                                      " resource: " + joined_messages(resource.issues));
  }
  return summary;
}

}  // namespace tarvelin
