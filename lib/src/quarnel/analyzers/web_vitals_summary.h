// The score and recommendations that a page's web-vitals estimates add up to.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "quarnel/analyzers/web_vitals_analyzer.h"
#include "quarnel/page_result/web_vital_metric.h"

namespace tarvelin {

struct WebVitalsSummary {
  // Every metric of the state by its name; ordered by name, so the page's record and the
  // recommendations come out the same on every run.
  std::map<std::string, WebVitalMetric> metrics;
  std::vector<std::string> recommendations;
  // Recommendations past the list, not built for want of room; never stored.
  std::size_t recommendations_not_built = 0;
  double score = 100.0;  // 0 to 100, a multiple of 10
};

// Takes the metrics and recommendations of a state after a run (pass it moved when it is not
// needed after): the score is 100 less 10 per metric that needs improvement and 20 per poor
// one, never below 0. The run made the recommendations: one for each metric that is not good,
// then one for each resource with findings, in fixed English whatever the catalogue's locale.
WebVitalsSummary summarize_web_vitals(WebVitalsAnalyzer state);

}  // namespace tarvelin
