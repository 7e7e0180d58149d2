/*
 * Builds the report's JSON by asking the metric helpers for value, rating and text of each entry
 * in kFieldMetrics, in that order. One loop fills the list and the overall verdict together.
 */
#include "quarnel/field_vitals/field_summary.h"

#include <nlohmann/json.hpp>

#include "quarnel/field_vitals/field_metric.h"

namespace tarvelin {
namespace {

nlohmann::json text_or_null(const std::optional<std::string>& text) {
  if (!text) return nullptr;
  return *text;
}

}  // namespace

nlohmann::json field_vitals_summary(const FieldVitals& record) {
  nlohmann::json metrics = nlohmann::json::array();
  bool passes = true;
  for (const FieldMetric metric : kFieldMetrics) {
    const std::optional<double> value = field_metric_value(record, metric);
    // An absent metric is left out of the list and has no say in the verdict.
    if (!value) continue;
    const FieldRating rating = field_rating(metric, *value);
    passes = passes && rating == FieldRating::kGood;
    metrics.push_back({{"name", field_metric_label(metric)},
                       {"value", field_value_text(metric, *value)},
                       {"rating", field_rating_text(rating)}});
  }
  nlohmann::json summary = nlohmann::json::object();
  summary["scope"] = record.scope == Scope::kOrigin ? "site" : "page";
  // This has to come before the move, which takes the list's contents. With no metric present
  // passes is still true, so the empty list is what turns it into null.
  summary["passes"] = metrics.empty() ? nlohmann::json(nullptr) : nlohmann::json(passes);
  summary["metrics"] = std::move(metrics);
  summary["period_first"] = text_or_null(record.period_first);
  summary["period_last"] = text_or_null(record.period_last);
  return summary;
}

}  // namespace tarvelin
