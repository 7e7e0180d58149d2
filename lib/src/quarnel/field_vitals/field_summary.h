// A record's field data as the HTML report shows it.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include "quarnel/field_vitals/field_vitals.h"

namespace tarvelin {

// {"metrics": [{"name", "rating", "value"} for LCP, INP, CLS when present], "passes": null
// without any of the three, else whether all present ones are good, "period_first",
// "period_last" (text or null), "scope": "page" or "site"}.
nlohmann::json field_vitals_summary(const FieldVitals& record);

}  // namespace tarvelin
