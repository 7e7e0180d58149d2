/*
 * Turns the FieldVitals of a page or a site into warnings. Both issue builders walk kFieldMetrics
 * and keep the metrics above their good threshold; the page version emits one warning for each,
 * the site version joins them into a single one. The keys they emit correspond to the rules in the
 * table at the top, so the two must change together.
 */
#include "quarnel/field_vitals/field_issues.h"

#include <algorithm>

namespace tarvelin {
namespace {
constexpr Category kFieldVitalsIssuesGates[] = {Category::kWebVitals};
// The metric keys must equal what issue_key builds from field_metric_name and a suffix.
constexpr IssueRule kFieldVitalsIssuesIssues[] = {
    {"field_vitals.origin_failing", Severity::kHigh},
    {"field_vitals.lcp_needs_improvement", Severity::kMedium},
    {"field_vitals.lcp_poor", Severity::kHigh},
    {"field_vitals.inp_needs_improvement", Severity::kMedium},
    {"field_vitals.inp_poor", Severity::kHigh},
    {"field_vitals.cls_needs_improvement", Severity::kMedium},
    {"field_vitals.cls_poor", Severity::kHigh},
};
}  // namespace

// The header's extern declaration gives this constexpr object external linkage; without it the
// table would be visible in this file only.
constexpr CheckTable kFieldVitalsIssuesTable = {
    "field data", kFieldVitalsIssuesGates, kFieldVitalsIssuesIssues, {}};

namespace {

constexpr std::string_view kOriginFailing = "field_vitals.origin_failing";

// Strictly above: an LCP of exactly 2500 is not failing. An absent value and NaN both give false.
bool above_good(const FieldVitals& record, FieldMetric metric) {
  const std::optional<double> value = field_metric_value(record, metric);
  return value && *value > field_good_threshold(metric);
}

bool above_poor(const FieldVitals& record, FieldMetric metric) {
  const std::optional<double> value = field_metric_value(record, metric);
  return value && *value > field_poor_threshold(metric);
}

std::string issue_key(FieldMetric metric, bool poor) {
  std::string key = "field_vitals.";
  key.append(field_metric_name(metric));
  key.append(poor ? "_poor" : "_needs_improvement");
  return key;
}

// The view points into the record's own string, so the record must outlive it; it is empty when
// there is no last date.
std::string_view period_of(const FieldVitals& record) {
  return record.period_last ? std::string_view(*record.period_last) : std::string_view();
}

}  // namespace

std::vector<WarningOutput> field_vitals_issues(const FieldVitals& record) {
  std::vector<WarningOutput> issues;
  for (const FieldMetric metric : kFieldMetrics) {
    if (!above_good(record, metric)) continue;
    // The dereference relies on above_good, which is false for an absent value.
    const std::string value = field_value_text(metric, *field_metric_value(record, metric));
    // The good threshold is reported for poor values too: an LCP of 4200 gives the key
    // "field_vitals.lcp_poor" with value "4.20s" and threshold "2.50s".
    const std::string threshold = field_value_text(metric, field_good_threshold(metric));
    issues.push_back(
        make_warning(issue_key(metric, above_poor(record, metric)),
                     {{"value", value}, {"threshold", threshold}, {"period", period_of(record)}}));
  }
  return issues;
}

std::vector<WarningOutput> origin_field_vitals_issue(const FieldVitals& record) {
  std::vector<FieldMetric> failing;
  for (const FieldMetric metric : kFieldMetrics) {
    if (above_good(record, metric)) failing.push_back(metric);
  }
  if (failing.empty()) return {};
  // The stable form keeps the kFieldMetrics order inside each group. LCP 3000 with CLS 0.3 becomes
  // "CLS 0.300, LCP 3.00s", since only CLS is above its poor threshold.
  std::stable_partition(failing.begin(), failing.end(),
                        [&record](FieldMetric metric) { return above_poor(record, metric); });
  std::string metrics;
  for (const FieldMetric metric : failing) {
    if (!metrics.empty()) metrics += ", ";
    metrics += *format_field_metric(record, metric);
  }
  std::vector<WarningOutput> issues;
  issues.push_back(
      make_warning(kOriginFailing, {{"metrics", metrics}, {"period", period_of(record)}}));
  return issues;
}

std::optional<std::string> format_field_metric(const FieldVitals& record, FieldMetric metric) {
  const std::optional<double> value = field_metric_value(record, metric);
  if (!value) return std::nullopt;
  std::string text(field_metric_label(metric));
  text += ' ';
  text += field_value_text(metric, *value);
  return text;
}

}  // namespace tarvelin
