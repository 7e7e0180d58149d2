// The three real-user metrics that field data judges, their pass thresholds, and the metric a
// lab web-vitals issue key estimates.
#pragma once

#include <optional>
#include <string_view>

#include "quarnel/field_vitals/field_vitals.h"

namespace tarvelin {

enum class FieldMetric { kLcp, kInp, kCls };

// The largest value that passes: LCP 2500 ms, INP 200 ms, CLS 0.1.
double field_good_threshold(FieldMetric metric) noexcept;

// The record's value of the metric (lcp_ms, inp_ms or cls).
std::optional<double> field_metric_value(const FieldVitals& record, FieldMetric metric) noexcept;

// Whether the record holds the metric and its value is at most the good threshold. A value
// that is not a number never passes.
bool field_metric_passes(const FieldVitals& record, FieldMetric metric) noexcept;

// The metric whose lab estimate the web-vitals issue `key` concerns, compared byte for byte
// against a fixed list; none for every other key.
std::optional<FieldMetric> web_vitals_metric_of_key(std::string_view key) noexcept;

}  // namespace tarvelin
