/*
 * Writes a record as a JSON object and supplies the text for its two enums. Numbers and dates pass
 * through small helpers that turn an absent value into null, so the object has the same ten
 * members for every record. read_field_vitals compares its input with the same two name functions,
 * so a changed name here also changes which stored records can be read.
 */
#include "quarnel/field_vitals/field_vitals.h"

#include <cmath>

#include <nlohmann/json.hpp>

namespace tarvelin {
namespace {

nlohmann::json number_or_null(const std::optional<double>& value) {
  // JSON has no form for NaN or infinity.
  if (!value || !std::isfinite(*value)) return nullptr;
  return *value;
}

nlohmann::json text_or_null(const std::optional<std::string>& value) {
  if (!value) return nullptr;
  return *value;
}

}  // namespace

std::string_view scope_name(Scope scope) noexcept {
  return scope == Scope::kOrigin ? "Origin" : "Url";
}

std::string_view form_factor_name(FormFactor form_factor) noexcept {
  switch (form_factor) {
    case FormFactor::kPhone:
      return "Phone";
    case FormFactor::kDesktop:
      return "Desktop";
    case FormFactor::kTablet:
      return "Tablet";
    // kAll shares the final return, which also gives a value outside the enumerators a result.
    case FormFactor::kAll:
      break;
  }
  return "All";
}

nlohmann::json field_vitals_to_value(const FieldVitals& record) {
  nlohmann::json value = nlohmann::json::object();
  value["key"] = record.key;
  value["scope"] = scope_name(record.scope);
  value["form_factor"] = form_factor_name(record.form_factor);
  value["lcp_ms"] = number_or_null(record.lcp_ms);
  value["inp_ms"] = number_or_null(record.inp_ms);
  value["cls"] = number_or_null(record.cls);
  value["fcp_ms"] = number_or_null(record.fcp_ms);
  value["ttfb_ms"] = number_or_null(record.ttfb_ms);
  value["period_first"] = text_or_null(record.period_first);
  value["period_last"] = text_or_null(record.period_last);
  return value;
}

}  // namespace tarvelin
