/*
 * Decides by binary search in a fixed sorted table whether selectors compare an attribute's value
 * without regard to ASCII case.
 */
#include "base/html/case_insensitive_attributes.h"

#include <algorithm>
#include <array>

namespace tarvelin::base::html::detail {

bool has_case_insensitive_value(std::string_view lower_name) noexcept {
  // The HTML Standard's list for selectors, in byte order for the binary search.
  static constexpr std::array<std::string_view, 46> kNames = {
      "accept",     "accept-charset", "align",     "alink",    "axis",     "bgcolor", "charset",
      "checked",    "clear",          "codetype",  "color",    "compact",  "declare", "defer",
      "dir",        "direction",      "disabled",  "enctype",  "face",     "frame",   "hreflang",
      "http-equiv", "lang",           "language",  "link",     "media",    "method",  "multiple",
      "nohref",     "noresize",       "noshade",   "nowrap",   "readonly", "rel",     "rev",
      "rules",      "scope",          "scrolling", "selected", "shape",    "target",  "text",
      "type",       "valign",         "valuetype", "vlink"};
  // Binary search needs byte order, so a name added out of place fails to compile here. A prefix
  // sorts before the longer name: "accept", "accept-charset", "align".
  static_assert(std::is_sorted(kNames.begin(), kNames.end()));
  // Names compare exactly, so "TYPE" is not found; callers pass lower case.
  return std::binary_search(kNames.begin(), kNames.end(), lower_name);
}

}  // namespace tarvelin::base::html::detail
