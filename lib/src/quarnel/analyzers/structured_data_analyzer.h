// The structured-data checks of a page: its JSON-LD blocks, microdata items and RDFa items,
// recorded with their properties and tested against tables of Schema.org types (required,
// recommended and deprecated properties).
#pragma once

#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/html/document.h"
#include "base/html/element.h"
#include "quarnel/issues/warning_output.h"
#include "quarnel/page_result/structured_data_analysis.h"

namespace tarvelin {

// Lives for one page: run once, then its record is copied into the page's result.
struct StructuredDataAnalyzer {
  std::vector<JsonLdItem> json_ld_items;
  std::vector<MicrodataItem> microdata_items;  // items with an itemtype, in document order
  std::vector<RdfaItem> rdfa_items;
  bool validate_properties = true;  // required and recommended properties of JSON-LD items
  bool check_deprecated_properties = true;
  bool extract_microdata = true;
  bool extract_rdfa = true;

  StructuredDataAnalysis analysis() const { return {json_ld_items, microdata_items, rdfa_items}; }
};

// The JSON-LD issues, then the microdata issues, then the RDFa issues, each in document order.
// Every issue key begins with "structured_data.". Never fails.
std::vector<WarningOutput> analyze_structured_data(StructuredDataAnalyzer& analyzer,
                                                   const base::html::Document& document);

// A JSON-LD value: an object is an item (or an "@graph" wrapper), each element of an array is
// an item, anything else is reported.
void validate_json_ld_value(StructuredDataAnalyzer& analyzer, const nlohmann::json& value,
                            std::vector<WarningOutput>& issues);
// One item candidate: recorded with its issues when it has a usable "@type".
void validate_json_ld_item(StructuredDataAnalyzer& analyzer, const nlohmann::json& value,
                           std::vector<WarningOutput>& issues);

}  // namespace tarvelin
