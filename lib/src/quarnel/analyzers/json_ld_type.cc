/*
 * Reads a JSON-LD item's type without copying it: the result points into the caller's JSON value,
 * so it must not outlive that value or a change to it.
 */
#include "quarnel/analyzers/json_ld_type.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace tarvelin {

const std::string* json_ld_item_type(const nlohmann::json& item) {
  if (!item.is_object()) return nullptr;
  const auto type = item.find("@type");
  if (type == item.end()) return nullptr;
  if (type->is_string()) return &type->get_ref<const std::string&>();
  if (!type->is_array()) return nullptr;
  // Skips elements of other kinds, so [null, "Article"] gives "Article"; an empty array ends in
  // null.
  const auto first = std::find_if(type->begin(), type->end(), [](const nlohmann::json& element) {
    return element.is_string();
  });
  return first == type->end() ? nullptr : &first->get_ref<const std::string&>();
}

}  // namespace tarvelin
