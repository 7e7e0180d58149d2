// What a Chrome UX Report query asks for, and the small texts a query is built from.
#pragma once

#include <string>
#include <string_view>

#include "quarnel/field_vitals/field_vitals.h"

namespace tarvelin {

// One thing to ask about: a page URL as the crawl stored it, or the site's origin
// ("https://host[:port]", no trailing slash).
struct CruxTarget {
  Scope scope = Scope::kUrl;
  std::string url;

  friend bool operator==(const CruxTarget&, const CruxTarget&) = default;
};

// Trimmed and lower-cased: "phone" or "mobile" give kPhone, "desktop" kDesktop, "tablet"
// kTablet; anything else, the configuration's default included, kAll.
FormFactor parse_form_factor(std::string_view text);

// Every byte but the unreserved characters (A-Z a-z 0-9 - . _ ~) as %XX with upper-case hex
// digits, so a key survives the query string unchanged whatever it holds.
std::string percent_encode_query_value(std::string_view text);

// The compact request body: "formFactor" unless kAll, then "origin" or "url" with the
// target's text; members in alphabetical order.
std::string crux_request_body(const CruxTarget& target, FormFactor form_factor);

}  // namespace tarvelin
