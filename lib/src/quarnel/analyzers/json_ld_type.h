// The type of a JSON-LD item, as the metadata and structured-data checks read it, and the
// rows of their tables of Schema.org types.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace tarvelin {

// The "@type" member of an object when it is a string, or the first string of an "@type"
// array; null for a value that is no object, has no "@type", or has no string there.
const std::string* json_ld_item_type(const nlohmann::json& item);

// A type and the properties a table lists for it; unused slots are empty.
struct SchemaTypeProperties {
  std::string_view type;
  std::array<std::string_view, 6> properties;
};

// The properties of the type's row that `has` does not find, in row order; none when the table
// has no row for the type.
template <typename Has>
std::vector<std::string_view> missing_properties(std::span<const SchemaTypeProperties> table,
                                                 std::string_view type, Has has) {
  std::vector<std::string_view> missing;
  for (const SchemaTypeProperties& row : table) {
    if (row.type != type) continue;
    for (const std::string_view prop : row.properties) {
      if (!prop.empty() && !has(prop)) missing.push_back(prop);
    }
    break;
  }
  return missing;
}

}  // namespace tarvelin
