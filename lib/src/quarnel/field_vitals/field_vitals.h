// Real-user metrics of one page URL or of a site's origin (field data), and their stored JSON.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace tarvelin {

// Whether a record, or a query, is about one page URL or about the site's origin.
enum class Scope { kUrl, kOrigin };

// The device class a query was made for; kAll asks for every device at once.
enum class FormFactor { kAll, kPhone, kDesktop, kTablet };

// "Url", "Origin".
std::string_view scope_name(Scope scope) noexcept;
// "All", "Phone", "Desktop", "Tablet".
std::string_view form_factor_name(FormFactor form_factor) noexcept;

// 75th percentiles of the metrics as the service reports them; each may be missing.
struct FieldVitals {
  std::string key;  // the URL or origin the record describes
  Scope scope = Scope::kUrl;
  FormFactor form_factor = FormFactor::kAll;
  std::optional<double> lcp_ms;
  std::optional<double> inp_ms;
  std::optional<double> cls;
  std::optional<double> fcp_ms;
  std::optional<double> ttfb_ms;
  std::optional<std::string> period_first;  // "YYYY-MM-DD"
  std::optional<std::string> period_last;

  friend bool operator==(const FieldVitals&, const FieldVitals&) = default;
};

// The generic JSON value of the record: all ten members, sorted by name once written ("cls",
// "fcp_ms", "form_factor", "inp_ms", "key", "lcp_ms", "period_first", "period_last", "scope",
// "ttfb_ms"); an absent or non-finite number and an absent date are null.
nlohmann::json field_vitals_to_value(const FieldVitals& record);

}  // namespace tarvelin
