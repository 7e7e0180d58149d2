/*
 * Changes severities in place, matching each issue's key to a metric and then to the record.
 * Nothing marks an issue as lowered, so a second run over the same issues lowers them again:
 * critical becomes high, then medium.
 */
#include "quarnel/field_vitals/lab_issue_lowering.h"

#include "quarnel/field_vitals/field_metric.h"

namespace tarvelin {

Severity lowered_severity(Severity severity) noexcept {
  switch (severity) {
    case Severity::kCritical:
      return Severity::kHigh;
    case Severity::kHigh:
      return Severity::kMedium;
    case Severity::kMedium:
    case Severity::kLow:
      break;
  }
  return Severity::kLow;
}

void lower_lab_issues_passing_in_field(std::span<WarningOutput> issues, const FieldVitals& record) {
  for (WarningOutput& issue : issues) {
    if (!issue.key) continue;
    const std::optional<FieldMetric> metric = web_vitals_metric_of_key(*issue.key);
    if (metric && field_metric_passes(record, *metric)) {
      issue.severity = lowered_severity(issue.severity);
    }
  }
}

}  // namespace tarvelin
