// The structured-data section of a page: its JSON-LD, microdata and RDFa items.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/json/json_value.h"
#include "quarnel/issues/warning_output.h"

namespace tarvelin {

struct JsonLdItem {
  std::string schema_type;
  // Every member of the item whose name does not begin with "@", its value as parsed.
  std::map<std::string, JsonValue> properties;
  std::vector<WarningOutput> issues;

  friend bool operator==(const JsonLdItem&, const JsonLdItem&) = default;
};

struct MicrodataItem {
  std::map<std::string, std::string> properties;
  std::vector<MicrodataItem> nested_items;
  std::vector<WarningOutput> issues;  // always empty for a nested item

  friend bool operator==(const MicrodataItem&, const MicrodataItem&) = default;
};

struct RdfaItem {
  std::map<std::string, std::string> properties;
  std::vector<WarningOutput> issues;

  friend bool operator==(const RdfaItem&, const RdfaItem&) = default;
};

struct StructuredDataAnalysis {
  std::vector<JsonLdItem> json_ld_items;
  std::vector<MicrodataItem> microdata_items;
  std::vector<RdfaItem> rdfa_items;

  friend bool operator==(const StructuredDataAnalysis&, const StructuredDataAnalysis&) = default;
};

}  // namespace tarvelin
