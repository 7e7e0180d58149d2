// How a page's field data tempers its lab web-vitals issues: an estimate that real users'
// measurements contradict is worth one severity level less.
#pragma once

#include <span>

#include "quarnel/field_vitals/field_vitals.h"
#include "quarnel/issues/severity.h"
#include "quarnel/issues/warning_output.h"

namespace tarvelin {

// One level lower: critical to high, high to medium, medium to low; low stays low.
Severity lowered_severity(Severity severity) noexcept;

// Lowers by one level each issue whose key estimates a metric (web_vitals_metric_of_key) that
// the record holds with a passing value. Issues without a key, of other keys, or whose metric
// is missing or fails keep their severity.
void lower_lab_issues_passing_in_field(std::span<WarningOutput> issues, const FieldVitals& record);

}  // namespace tarvelin
