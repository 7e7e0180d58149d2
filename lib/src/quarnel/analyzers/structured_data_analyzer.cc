/*
 * Collects a page's JSON-LD, microdata and RDFa items, tests them against the property tables
 * below and records them with their issues. JSON-LD scripts are parsed and walked here, while
 * microdata and RDFa items arrive already built and limited from find_markup_structured_data and
 * only need their type read and tested. The three syntaxes share item_issue_repeats, so a message
 * used up by JSON-LD items is no longer kept for the markup items that follow. The records gather
 * in the analyzer during check(), and hand_over() then moves them out, so it has to run after it.
 */
#include "quarnel/analyzers/structured_data_analyzer.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/json/json_text_reader.h"
#include "quarnel/analyzers/json_ld_type.h"

namespace tarvelin {
namespace {
constexpr Category kStructuredDataAnalyzerGates[] = {Category::kStructuredData};
// Has a row for each issue key used below; a new key passed to make_warning needs its row and
// severity here as well.
constexpr IssueRule kStructuredDataAnalyzerIssues[] = {
    {"structured_data.missing_required_property", Severity::kHigh},
    {"structured_data.invalid_json_ld", Severity::kHigh},
    {"structured_data.too_many_items", Severity::kHigh},
    {"structured_data.json_ld_not_an_object_or_array", Severity::kHigh},
    {"structured_data.json_ld_item_missing_type", Severity::kHigh},
    {"structured_data.missing_recommended_property", Severity::kLow},
    {"structured_data.deprecated_property_usage", Severity::kHigh},
};
}  // namespace

// Stands outside the unnamed namespaces: with the header's extern declaration before it, this
// constexpr has external linkage and other sources can refer to it.
constexpr CheckTable kStructuredDataAnalyzerTable = {
    "structured data", kStructuredDataAnalyzerGates, kStructuredDataAnalyzerIssues, {}};

namespace {

// Used for all three syntaxes. BreadcrumbList and FAQPage have a row here but none among the
// recommended properties.
constexpr std::array<SchemaTypeProperties, 10> kStructuredDataRequiredProperties = {{
    {"Product", {"name"}},
    {"Article", {"headline"}},
    {"Recipe", {"name", "image"}},
    {"Event", {"name", "startDate", "location"}},
    {"Organization", {"name"}},
    {"Person", {"name"}},
    {"LocalBusiness", {"name", "address"}},
    {"Review", {"itemReviewed", "reviewRating", "author"}},
    {"BreadcrumbList", {"itemListElement"}},
    {"FAQPage", {"mainEntity"}},
}};

// Read for JSON-LD items only; microdata and RDFa items are tested against the required properties
// alone.
constexpr std::array<SchemaTypeProperties, 8> kStructuredDataRecommendedProperties = {{
    {"Product", {"image", "description", "offers", "brand", "review", "aggregateRating"}},
    {"Article", {"author", "datePublished", "dateModified", "image"}},
    {"Recipe", {"recipeIngredient", "recipeInstructions", "cookTime", "prepTime", "recipeYield"}},
    {"Event", {"endDate", "performer", "offers", "description"}},
    {"Organization", {"logo", "url", "sameAs"}},
    {"Person", {"url", "image", "jobTitle"}},
    {"LocalBusiness", {"telephone", "openingHours", "priceRange", "geo"}},
    {"Review", {"datePublished", "reviewBody", "publisher"}},
}};

// Compared by exact, case-sensitive name, whatever the type of the item that carries the property.
constexpr std::array<std::string_view, 5> kDeprecatedSchemaProperties = {
    "map", "newCondition", "usedCondition", "refundType", "billingIncrement"};

// The domain of the Schema.org vocabulary, as an itemtype or typeof names it.
constexpr std::string_view kSchemaOrgDomain = "schema.org";

// Reports each property of the type's row that `has` does not find, in table order.
template <typename Has>
void report_missing(std::span<const SchemaTypeProperties> table, std::string_view type,
                    std::string_view key, Has has, std::vector<WarningOutput>& issues) {
  for (const std::string_view prop : missing_properties(table, type, has)) {
    issues.push_back(make_warning(key, {{"prop", prop}, {"type", type}}));
  }
}

// The required-property issues of a microdata or RDFa item of the Schema.org vocabulary: the
// type is the part of the raw type text after its last slash.
void check_markup_item(std::string_view raw_type, const std::map<std::string, std::string>& props,
                       std::vector<WarningOutput>& item_issues) {
  // A plain substring test: a type text that does not contain the domain, such as a bare
  // "Product", gets no property issues, though its item is still recorded.
  if (raw_type.find(kSchemaOrgDomain) == std::string_view::npos) return;
  const std::size_t slash = raw_type.rfind('/');
  const std::string_view type =
      slash == std::string_view::npos ? raw_type : raw_type.substr(slash + 1);
  report_missing(
      kStructuredDataRequiredProperties, type, "structured_data.missing_required_property",
      [&](std::string_view prop) { return props.contains(std::string(prop)); }, item_issues);
}

// True while the message has been reported fewer than kMaxRepeatedItemIssues times; counts it.
bool admit_repeat(StructuredDataAnalyzer& analyzer, const WarningOutput& issue) {
  // A new message starts at zero and the old count is compared: the 100th call sees 99 and admits,
  // the 101st sees 100 and refuses. Each call counts, so call it exactly once per issue.
  return analyzer.item_issue_repeats[issue.message]++ < kMaxRepeatedItemIssues;
}

// For issues that belong to no recorded item; they draw on the same counts as the items' own
// issues.
void report(StructuredDataAnalyzer& analyzer, WarningOutput issue, IssueSink& issues) {
  if (admit_repeat(analyzer, issue)) issues.add(std::move(issue));
}

// Keeps in an item's own list only the issues that are not yet reported
// kMaxRepeatedItemIssues times; the page's list gets copies of those kept.
void keep_item_issues(StructuredDataAnalyzer& analyzer, std::vector<WarningOutput>& item_issues,
                      IssueSink& issues) {
  // The predicate counts while it filters, so an item's list must pass through here only once,
  // when it is complete.
  std::erase_if(item_issues,
                [&](const WarningOutput& issue) { return !admit_repeat(analyzer, issue); });
  for (const WarningOutput& issue : item_issues) issues.add(issue);
}

void check_json_ld_scripts(StructuredDataAnalyzer& analyzer,
                           const std::vector<base::html::Element>& scripts, IssueSink& issues) {
  for (const base::html::Element& script : scripts) {
    // Read as serialised with its text escaped: the parse succeeds or fails as on the raw
    // text, and texts in the value carry "&amp;", "&lt;" and "&gt;".
    const JsonReadResult<nlohmann::json> value = parse_json_value(script.escaped_inner_html());
    if (!value) {
      // A block that fails to parse costs only itself: the scripts after it are still checked.
      report(analyzer,
             make_warning("structured_data.invalid_json_ld", {{"error", value.error().display()}}),
             issues);
      continue;
    }
    validate_json_ld_value(analyzer, *value, issues);
  }
}

// Applies no item limit, as find_markup_structured_data has done so already. The issues must be
// settled before the item is moved into `recorded`.
template <typename Item>
void check_markup_items(StructuredDataAnalyzer& analyzer, std::vector<TypedItem<Item>>& found,
                        std::vector<Item>& recorded, IssueSink& issues) {
  for (TypedItem<Item>& typed : found) {
    check_markup_item(typed.type, typed.item.properties, typed.item.issues);
    keep_item_issues(analyzer, typed.item.issues, issues);
    recorded.push_back(std::move(typed.item));
  }
}

// Goes straight to the sink, past the repeat count, as it is called once per syntax. With 1,200
// typed JSON-LD items, 1,000 are recorded and the count is 200.
void report_left_out(std::string_view syntax, std::size_t left_out, IssueSink& issues) {
  if (left_out == 0) return;
  issues.add(make_warning("structured_data.too_many_items",
                          {{"syntax", syntax},
                           {"count", std::to_string(left_out)},
                           {"max", std::to_string(kMaxStructuredDataItems)}}));
}

}  // namespace

// The reader refuses text nested 128 levels deep, so "@graph" recursion stays shallow.
void validate_json_ld_value(StructuredDataAnalyzer& analyzer, const nlohmann::json& value,
                            IssueSink& issues) {
  // An empty array holds no items and raises no issue; a string, number, boolean or null is
  // reported.
  if (value.is_object()) {
    validate_json_ld_item(analyzer, value, issues);
  } else if (value.is_array()) {
    for (const nlohmann::json& element : value) validate_json_ld_item(analyzer, element, issues);
  } else {
    report(analyzer, make_simple_warning("structured_data.json_ld_not_an_object_or_array"), issues);
  }
}

void validate_json_ld_item(StructuredDataAnalyzer& analyzer, const nlohmann::json& value,
                           IssueSink& issues) {
  if (value.is_object()) {
    // Recurses through validate_json_ld_value, so the graph may be one object or an array. The
    // wrapper's other members, even an "@type", are neither recorded nor tested.
    if (const auto graph = value.find("@graph"); graph != value.end()) {
      validate_json_ld_value(analyzer, *graph, issues);
      return;
    }
  }
  // Comes before the limit test, so a candidate without a type is still reported when the list is
  // full, and is not counted as left out.
  const std::string* type = json_ld_item_type(value);
  if (type == nullptr) {
    report(analyzer, make_simple_warning("structured_data.json_ld_item_missing_type"), issues);
    return;
  }
  // Equality is enough, as the list grows by one at a time, at the end of this function. Items
  // past the limit are not tested either.
  if (analyzer.json_ld_items.size() == kMaxStructuredDataItems) {
    ++analyzer.json_ld_items_left_out;
    return;
  }
  JsonLdItem item;
  item.schema_type = *type;
  // Keywords such as "@id" and "@context" are not properties; the type is kept in schema_type.
  for (const auto& [name, member] : value.items()) {
    if (!name.starts_with('@')) item.properties.emplace(name, JsonValue(member));
  }
  // Only presence counts: a property whose value is null or empty is not missing. The lambda
  // refers to `item`, so it must not be used after the move below.
  const auto has = [&](std::string_view prop) {
    return item.properties.contains(std::string(prop));
  };
  // A Product with only a "name" passes the required test and gets six low-severity issues, one
  // for each recommended property.
  if (analyzer.validate_properties) {
    report_missing(kStructuredDataRequiredProperties, *type,
                   "structured_data.missing_required_property", has, item.issues);
    report_missing(kStructuredDataRecommendedProperties, *type,
                   "structured_data.missing_recommended_property", has, item.issues);
  }
  if (analyzer.check_deprecated_properties) {
    for (const auto& [name, member] : item.properties) {
      if (std::find(kDeprecatedSchemaProperties.begin(), kDeprecatedSchemaProperties.end(), name) ==
          kDeprecatedSchemaProperties.end()) {
        continue;
      }
      item.issues.push_back(
          make_warning("structured_data.deprecated_property_usage", {{"prop", name}}));
    }
  }
  // Comes after both tests, so that each issue is counted, and before the move. If 150 items lack
  // the same property, the first 100 keep the issue and the other 50 are recorded without it.
  keep_item_issues(analyzer, item.issues, issues);
  analyzer.json_ld_items.push_back(std::move(item));
}

std::optional<AnalyzerError> StructuredDataAnalyzer::check(const PageFacts& facts,
                                                           const base::Url& /*page_url*/,
                                                           IssueSink& sink) {
  // The switches cover microdata and RDFa only; the JSON-LD scripts are returned either way.
  MarkupStructuredData found = find_markup_structured_data(
      facts, extract_microdata, extract_rdfa,
      {.max_items = kMaxStructuredDataItems, .property_bytes = item_property_bytes});
  microdata_items_left_out = found.microdata_left_out;
  rdfa_items_left_out = found.rdfa_left_out;
  check_json_ld_scripts(*this, found.json_ld_scripts, sink);
  // The JSON-LD count grows while the scripts are checked, so this has to follow them; the markup
  // counts are final once the walk returns.
  report_left_out("JSON-LD", json_ld_items_left_out, sink);
  check_markup_items(*this, found.microdata_items, microdata_items, sink);
  report_left_out("microdata", microdata_items_left_out, sink);
  check_markup_items(*this, found.rdfa_items, rdfa_items, sink);
  report_left_out("RDFa", rdfa_items_left_out, sink);
  return std::nullopt;
}

void StructuredDataAnalyzer::hand_over(SectionSink& sections) {
  sections.put(StructuredDataAnalysis{std::move(json_ld_items), std::move(microdata_items),
                                      std::move(rdfa_items)});
  // Leaves the lists empty whatever state the moves left them in. The left-out counts and the
  // repeat counts are not reset, so the analyzer is not ready for another page.
  json_ld_items.clear();
  microdata_items.clear();
  rdfa_items.clear();
}

}  // namespace tarvelin
