/*
 * Holds the per-metric facts of the field data check: thresholds, names, value texts, and the link
 * from lab issue keys to metrics. The functions share one FieldMetric enum and keep no state;
 * ratings and pass checks compare raw record values, and only field_value_text converts units. In
 * each switch over the metric, CLS is the case that breaks out to the final return, so a new
 * enumerator without its own case would silently be treated as CLS.
 */
#include "quarnel/field_vitals/field_metric.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <utility>

namespace tarvelin {

// LCP and INP are in milliseconds and CLS is a plain score, so compare with the record's
// unconverted values.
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

double field_poor_threshold(FieldMetric metric) noexcept {
  switch (metric) {
    case FieldMetric::kLcp:
      return 4000;
    case FieldMetric::kInp:
      return 500;
    case FieldMetric::kCls:
      break;
  }
  return 0.25;
}

std::string_view field_metric_name(FieldMetric metric) noexcept {
  switch (metric) {
    case FieldMetric::kLcp:
      return "lcp";
    case FieldMetric::kInp:
      return "inp";
    case FieldMetric::kCls:
      break;
  }
  return "cls";
}

std::string_view field_metric_label(FieldMetric metric) noexcept {
  switch (metric) {
    case FieldMetric::kLcp:
      return "LCP";
    case FieldMetric::kInp:
      return "INP";
    case FieldMetric::kCls:
      break;
  }
  return "CLS";
}

// Both bounds belong to the better side: an LCP of 2500 is good, 4000 needs improvement and 4001
// is poor. NaN fails both comparisons and so falls through to the last return.
FieldRating field_rating(FieldMetric metric, double value) noexcept {
  if (value <= field_good_threshold(metric)) return FieldRating::kGood;
  if (value > field_poor_threshold(metric)) return FieldRating::kPoor;
  return FieldRating::kNeedsImprovement;
}

std::string_view field_rating_text(FieldRating rating) noexcept {
  switch (rating) {
    case FieldRating::kGood:
      return "good";
    case FieldRating::kPoor:
      return "poor";
    case FieldRating::kNeedsImprovement:
      break;
  }
  return "needs-improvement";
}

std::string field_value_text(FieldMetric metric, double value) {
  const bool milliseconds = metric != FieldMetric::kCls;
  // Rounding happens only in the text: an INP of 204 reads "0.20s", the same as its threshold of
  // 200, although it is above it.
  const double shown = milliseconds ? value / 1000 : value;
  // NaN and infinity are spelled out here because printf's text for them varies between platforms.
  if (std::isnan(shown)) return milliseconds ? "NaNs" : "NaN";
  if (std::isinf(shown)) {
    std::string text = shown < 0 ? "-inf" : "inf";
    if (milliseconds) text += 's';
    return text;
  }
  // Large enough for any finite double with three decimals.
  std::array<char, 400> text{};
  std::snprintf(text.data(), text.size(), milliseconds ? "%.2fs" : "%.3f", shown);
  return std::string(text.data());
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

// An absent metric does not pass, yet it raises no issue either, so a false result here does not
// mean that a warning exists.
bool field_metric_passes(const FieldVitals& record, FieldMetric metric) noexcept {
  const std::optional<double> value = field_metric_value(record, metric);
  // NaN compares false, so it never passes.
  return value && *value <= field_good_threshold(metric);
}

std::optional<FieldMetric> web_vitals_metric_of_key(std::string_view key) noexcept {
  using Entry = std::pair<std::string_view, FieldMetric>;
  // The array's size is deduced, so a new entry needs no count to be updated. Similar keys can
  // belong to different metrics: "web_vitals.font_missing_display" maps to CLS,
  // "web_vitals.lcp_text_missing_font_display" to LCP.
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
