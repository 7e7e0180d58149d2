#include "quarnel/field_vitals/field_metric.h"

#include <array>
#include <utility>

namespace tarvelin {

double field_good_threshold(FieldMetric metric) noexcept {
  switch (metric) {
    case FieldMetric::kLcp:
      return 2500;
    case FieldMetric::kInp:
      return 200;
    case FieldMetric::kCls:
      break;
  }
  return 0.1;
}

std::optional<double> field_metric_value(const FieldVitals& record, FieldMetric metric) noexcept {
  switch (metric) {
    case FieldMetric::kLcp:
      return record.lcp_ms;
    case FieldMetric::kInp:
      return record.inp_ms;
    case FieldMetric::kCls:
      break;
  }
  return record.cls;
}

bool field_metric_passes(const FieldVitals& record, FieldMetric metric) noexcept {
  const std::optional<double> value = field_metric_value(record, metric);
  // NaN compares false, so it never passes.
  return value && *value <= field_good_threshold(metric);
}

std::optional<FieldMetric> web_vitals_metric_of_key(std::string_view key) noexcept {
  using Entry = std::pair<std::string_view, FieldMetric>;
  static constexpr std::array kKeys{
      Entry{"web_vitals.no_critical_css", FieldMetric::kLcp},
      Entry{"web_vitals.lcp_missing_preload", FieldMetric::kLcp},
      Entry{"web_vitals.critical_resource_late", FieldMetric::kLcp},
      Entry{"web_vitals.found_blocking_scripts", FieldMetric::kLcp},
      Entry{"web_vitals.lcp_image_missing_srcset", FieldMetric::kLcp},
      Entry{"web_vitals.found_blocking_resources", FieldMetric::kLcp},
      Entry{"web_vitals.lcp_image_missing_loading", FieldMetric::kLcp},
      Entry{"web_vitals.lcp_video_missing_preload", FieldMetric::kLcp},
      Entry{"web_vitals.lcp_text_missing_font_display", FieldMetric::kLcp},
      Entry{"web_vitals.heavy_computation", FieldMetric::kInp},
      Entry{"web_vitals.potential_long_task", FieldMetric::kInp},
      Entry{"web_vitals.found_inline_handlers", FieldMetric::kInp},
      Entry{"web_vitals.document_write_blocks_parsing", FieldMetric::kInp},
      Entry{"web_vitals.font_missing_display", FieldMetric::kCls},
      Entry{"web_vitals.image_missing_dimensions", FieldMetric::kCls},
      Entry{"web_vitals.dynamic_content_missing_dimensions", FieldMetric::kCls},
  };
  for (const auto& [name, metric] : kKeys) {
    if (name == key) return metric;
  }
  return std::nullopt;
}

}  // namespace tarvelin
