// The issues field data raises: one per failing metric of a page, one for a failing site.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "quarnel/audit/check_table.h"
#include "quarnel/field_vitals/field_metric.h"
#include "quarnel/field_vitals/field_vitals.h"
#include "quarnel/issues/warning_output.h"

namespace tarvelin {

// The field data check: what it issues, at which level, and the categories that gate it.
extern const CheckTable kFieldVitalsIssuesTable;

// For LCP, INP and CLS in that order, each value above its good threshold gives
// "field_vitals.<metric>_poor" (above the poor threshold) or
// "field_vitals.<metric>_needs_improvement", naming the value, the good threshold and the last
// day of the collection period.
std::vector<WarningOutput> field_vitals_issues(const FieldVitals& record);

// One "field_vitals.origin_failing" issue listing the failing metrics, poor ones first, or
// nothing when every metric the record has passes.
std::vector<WarningOutput> origin_field_vitals_issue(const FieldVitals& record);

// "LCP 3.00s", "CLS 0.300": the metric's label and value text; none when the record lacks it.
std::optional<std::string> format_field_metric(const FieldVitals& record, FieldMetric metric);

}  // namespace tarvelin
