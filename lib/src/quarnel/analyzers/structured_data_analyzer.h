// The structured-data checks of a page: its JSON-LD blocks, microdata items and RDFa items,
// recorded with their properties and tested against tables of Schema.org types (required,
// recommended and deprecated properties).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/html/document.h"
#include "base/url.h"
#include "quarnel/analyzers/analyzer.h"
#include "quarnel/analyzers/structured_data_analyzer_markup.h"
#include "quarnel/audit/check_table.h"
#include "quarnel/issues/issue_sink.h"
#include "quarnel/issues/warning_output.h"
#include "quarnel/page_facts/page_facts.h"
#include "quarnel/page_result/structured_data_analysis.h"

namespace tarvelin {

// The structured data check: what it issues, at which level, and the categories that gate it.
extern const CheckTable kStructuredDataAnalyzerTable;

// The items of each syntax (JSON-LD, microdata, RDFa) that one page has checked and recorded.
// Later items are left out, and one issue says how many: a page of ten thousand items would
// otherwise store a record, and issues, for each of them. Listing pages carry some dozens.
inline constexpr std::size_t kMaxStructuredDataItems = 1000;

// How often one issue message is reported, and so how many items carry it in their own issue
// list. Items of one type that all lack the same properties would otherwise repeat the same
// texts once per item; the later ones are recorded without them, and the page's issue list
// holds each text once anyway.
inline constexpr std::size_t kMaxRepeatedItemIssues = 100;

// Lives for one page: run once, then its record is handed over to the page's result. Never
// gives an error.
class StructuredDataAnalyzer final : public Analyzer {
 public:
  std::vector<JsonLdItem> json_ld_items;
  std::vector<MicrodataItem> microdata_items;  // items with an itemtype, in document order
  std::vector<RdfaItem> rdfa_items;
  bool validate_properties = true;  // required and recommended properties of JSON-LD items
  bool check_deprecated_properties = true;
  bool extract_microdata = true;
  bool extract_rdfa = true;
  // The room of the microdata items' property names and values, and the same again for RDFa
  // (see find_markup_structured_data); the page analysis lowers it for a small page.
  std::uint64_t item_property_bytes = kMaxItemPropertyBytes;
  // The items of each syntax left out: past kMaxStructuredDataItems or, for microdata and RDFa,
  // without room for their properties.
  std::size_t json_ld_items_left_out = 0;
  std::size_t microdata_items_left_out = 0;
  std::size_t rdfa_items_left_out = 0;
  // How often each issue message was reported so far.
  std::unordered_map<std::string, std::size_t> item_issue_repeats;

  StructuredDataAnalysis analysis() const { return {json_ld_items, microdata_items, rdfa_items}; }

  // Hands `sink` the JSON-LD issues, then the microdata issues, then the RDFa issues, each in
  // document order; each syntax that had more than kMaxStructuredDataItems items ends with one
  // issue that says how many were left out. Every issue key begins with "structured_data.".
  std::optional<AnalyzerError> check(const PageFacts& facts, const base::Url& page_url,
                                     IssueSink& sink) override;
  void hand_over(SectionSink& sections) override;
};

// A JSON-LD value: an object is an item (or an "@graph" wrapper), each element of an array is
// an item, anything else is reported.
void validate_json_ld_value(StructuredDataAnalyzer& analyzer, const nlohmann::json& value,
                            IssueSink& issues);
// One item candidate: recorded with its issues when it has a usable "@type", unless
// kMaxStructuredDataItems items are recorded already; then it is counted as left out.
void validate_json_ld_item(StructuredDataAnalyzer& analyzer, const nlohmann::json& value,
                           IssueSink& issues);

}  // namespace tarvelin
