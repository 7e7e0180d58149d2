// The JSON-LD check of the metadata analyzer.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/html/element.h"
#include "base/json/json_text_reader.h"
#include "quarnel/analyzers/json_ld_type.h"
#include "quarnel/analyzers/metadata_analyzer.h"

namespace tarvelin {
namespace {

// The size in the array type has to grow with each added row, or the table does not compile.
constexpr std::array<SchemaTypeProperties, 5> kSchemaRequiredProperties = {{
    {"Article", {"headline"}},
    {"Product", {"name"}},
    {"Event", {"name", "startDate", "location"}},
    {"Organization", {"name"}},
    {"Person", {"name"}},
}};

}  // namespace

// Each script is parsed separately, so one with broken JSON costs one warning and the scripts
// after it are still checked.
void MetadataAnalyzer::check_json_ld(std::span<const base::html::Element> scripts,
                                     std::vector<WarningOutput>& issues) {
  for (const base::html::Element& script : scripts) {
    JsonReadResult<nlohmann::json> value = parse_json_value(script.inner_html());
    if (!value) {
      issues.push_back(
          make_warning("meta.schema_invalid_json", {{"error", value.error().display()}}));
      continue;
    }
    validate_json_ld_schema(*value, issues);
  }
}

void MetadataAnalyzer::validate_json_ld_schema(const nlohmann::json& value,
                                               std::vector<WarningOutput>& issues) {
  // The reader refuses text nested 128 levels deep, so this recursion stays shallow.
  if (value.is_array()) {
    // An empty array adds no warning, not even the one for a missing type.
    for (const nlohmann::json& element : value) validate_json_ld_schema(element, issues);
    return;
  }
  if (value.is_object()) {
    // The object around "@graph" is neither checked nor stored; its own type is not read. The
    // graph may be an array or a single item, as the recursion takes both.
    if (auto graph = value.find("@graph"); graph != value.end()) {
      validate_json_ld_schema(*graph, issues);
      return;
    }
  }
  const std::string* type = json_ld_item_type(value);
  if (type == nullptr) {
    issues.push_back(make_simple_warning("meta.schema_missing_type"));
    return;
  }
  // The switch covers the required properties alone: the type test above and the storing below run
  // without it.
  if (checks_.validation) {
    const auto has = [&](std::string_view prop) { return value.contains(prop); };
    for (const std::string_view prop : missing_properties(kSchemaRequiredProperties, *type, has)) {
      issues.push_back(
          make_warning("meta.schema_missing_property", {{"type", *type}, {"prop", prop}}));
    }
  }
  // Reached by items with missing properties as well; an item without a type has already returned.
  structured_data_.emplace_back(value);
}

}  // namespace tarvelin
