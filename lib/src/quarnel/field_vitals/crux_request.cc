#include "quarnel/field_vitals/crux_request.h"

#include <nlohmann/json.hpp>

#include "base/unicode.h"

namespace tarvelin {
namespace {

bool is_unreserved(unsigned char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
         (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

// The service's names for the device classes; kAll sends none.
std::string_view wire_form_factor(FormFactor form_factor) {
  switch (form_factor) {
    case FormFactor::kPhone:
      return "PHONE";
    case FormFactor::kDesktop:
      return "DESKTOP";
    case FormFactor::kTablet:
      return "TABLET";
    case FormFactor::kAll:
      break;
  }
  return {};
}

}  // namespace

FormFactor parse_form_factor(std::string_view text) {
  const std::string lower = base::to_lower(base::trim_white_space(text));
  if (lower == "phone" || lower == "mobile") return FormFactor::kPhone;
  if (lower == "desktop") return FormFactor::kDesktop;
  if (lower == "tablet") return FormFactor::kTablet;
  return FormFactor::kAll;
}

std::string percent_encode_query_value(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (is_unreserved(byte)) {
      out += c;
      continue;
    }
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
  }
  return out;
}

std::string crux_request_body(const CruxTarget& target, FormFactor form_factor) {
  // nlohmann's default object keeps its members sorted by name.
  nlohmann::json body = nlohmann::json::object();
  body[target.scope == Scope::kOrigin ? "origin" : "url"] = target.url;
  if (form_factor != FormFactor::kAll) body["formFactor"] = wire_form_factor(form_factor);
  // A target text that is not UTF-8 is sent with U+FFFD in place of its bad bytes.
  return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace tarvelin
