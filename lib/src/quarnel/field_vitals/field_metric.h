// The three real-user metrics that field data judges, their pass thresholds, and the metric a
// lab web-vitals issue key estimates.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "quarnel/field_vitals/field_vitals.h"

namespace tarvelin {

enum class FieldMetric { kLcp, kInp, kCls };

// The three in the order issues and summaries list them.
inline constexpr FieldMetric kFieldMetrics[] = {FieldMetric::kLcp, FieldMetric::kInp,
                                                FieldMetric::kCls};

// The largest value that passes: LCP 2500 ms, INP 200 ms, CLS 0.1.
double field_good_threshold(FieldMetric metric) noexcept;
// The largest value that is not poor: LCP 4000 ms, INP 500 ms, CLS 0.25.
double field_poor_threshold(FieldMetric metric) noexcept;

// "lcp", "inp", "cls": the metric's part of the issue keys.
std::string_view field_metric_name(FieldMetric metric) noexcept;
// "LCP", "INP", "CLS".
std::string_view field_metric_label(FieldMetric metric) noexcept;

enum class FieldRating { kGood, kNeedsImprovement, kPoor };

// Good at most the good threshold, poor above the poor one, needs improvement between them;
// a value that is not a number needs improvement.
FieldRating field_rating(FieldMetric metric, double value) noexcept;
// "good", "needs-improvement", "poor".
std::string_view field_rating_text(FieldRating rating) noexcept;

// How a value reads in issues and summaries: milliseconds as seconds with two decimals and "s"
// (4200 gives "4.20s"), CLS with three decimals (0.3 gives "0.300").
std::string field_value_text(FieldMetric metric, double value);

// The record's value of the metric (lcp_ms, inp_ms or cls).
std::optional<double> field_metric_value(const FieldVitals& record, FieldMetric metric) noexcept;

// Whether the record holds the metric and its value is at most the good threshold. A value
// that is not a number never passes.
bool field_metric_passes(const FieldVitals& record, FieldMetric metric) noexcept;

// The metric whose lab estimate the web-vitals issue `key` concerns, compared byte for byte
// against a fixed list; none for every other key.
std::optional<FieldMetric> web_vitals_metric_of_key(std::string_view key) noexcept;

}  // namespace tarvelin
