/*
 * Turns the analysis sections of a page result into JSON by appending to the caller's writer, from
 * the whole section down to single list entries. The order of the calls is the order in which
 * members are emitted, so moving a call changes the indented text. Each name must be followed by
 * exactly one value, which is why absent values are written as null and empty lists as arrays.
 * Nothing is returned or kept between calls; the writer holds all the output.
 */
#include "quarnel/page_result/page_output_sections_json.h"

#include <map>
#include <set>
#include <string>

#include "quarnel/issues/warning_json.h"

namespace tarvelin {
namespace {

// A std::set iterates in ascending byte order, so the array does not depend on the order of
// insertion: "rem", "em", "px" come out as "em", "px", "rem".
void write_string_set(JsonTextWriter& writer, const std::set<std::string>& values) {
  writer.begin_array();
  for (const std::string& value : values) writer.string_value(value);
  writer.end_array();
}

void write_text_map(JsonTextWriter& writer, const std::map<std::string, std::string>& map) {
  writer.begin_object();
  for (const auto& [name, value] : map) {
    writer.member(name);
    writer.string_value(value);
  }
  writer.end_object();
}

// Writes the name as well as the value, unlike the other helpers here, so call it inside an open
// object and without a member call before it.
void write_issues(JsonTextWriter& writer, const char* name,
                  const std::vector<WarningOutput>& issues) {
  writer.member(name);
  write_warning_outputs(writer, issues);
}

// Supplies only the value; the caller has already written the name and handles a missing location.
void write_violation_location(JsonTextWriter& writer, const ViolationLocation& location) {
  writer.begin_object();
  writer.member("line");
  writer.uint_value(location.line);
  writer.member("column");
  writer.uint_value(location.column);
  writer.member("xpath");
  writer.string_value(location.xpath);
  writer.end_object();
}

}  // namespace

void write_violation(JsonTextWriter& writer, const AccessibilityViolation& violation) {
  writer.begin_object();
  writer.member("key");
  writer.string_value(violation.key);
  writer.member("guideline");
  writer.string_value(violation.guideline);
  writer.member("link");
  if (violation.link) {
    writer.string_value(*violation.link);
  } else {
    writer.null_value();
  }
  writer.member("element");
  writer.string_value(violation.element);
  writer.member("location");
  // The name "location" is already out at this point, so both branches must write one value.
  // Dropping the null would leave the name without one.
  if (violation.location) {
    write_violation_location(writer, *violation.location);
  } else {
    writer.null_value();
  }
  writer.member("message");
  writer.string_value(violation.message);
  writer.end_object();
}

void write_script(JsonTextWriter& writer, const ScriptInfo& script) {
  writer.begin_object();
  writer.member("url");
  writer.optional_string(script.url);
  writer.member("is_async");
  writer.bool_value(script.is_async);
  writer.member("is_defer");
  writer.bool_value(script.is_defer);
  writer.member("integrity_hash");
  writer.optional_string(script.integrity_hash);
  writer.member("crossorigin");
  writer.optional_string(script.crossorigin);
  writer.end_object();
}

void write_json_ld_item(JsonTextWriter& writer, const JsonLdItem& item) {
  writer.begin_object();
  writer.member("schema_type");
  writer.string_value(item.schema_type);
  writer.member("properties");
  writer.begin_object();
  for (const auto& [name, value] : item.properties) {
    writer.member(name);
    // A property value can be JSON of any kind, so it goes through the generic writer. Its own
    // nesting adds to the depth that page_output_stored_json checks: counting the page object as
    // level one, an array or object here opens level six.
    write_json_value(writer, value.get());
  }
  writer.end_object();
  write_issues(writer, "issues", item.issues);
  writer.end_object();
}

// Nesting follows the page's markup, which the HTML parser bounds.
void write_microdata_item(JsonTextWriter& writer, const MicrodataItem& item) {
  writer.begin_object();
  writer.member("properties");
  write_text_map(writer, item.properties);
  writer.member("nested_items");
  writer.begin_array();
  // Each generation of nested items adds two levels, the array and the item's object. Counting the
  // page object as level one, a top-level item opens level four and an item nested in it level
  // six, so long chains can reach the limit that page_output_stored_json checks. An item without
  // nested ones still gets an empty array, which ends the recursion.
  for (const MicrodataItem& nested : item.nested_items) write_microdata_item(writer, nested);
  writer.end_array();
  write_issues(writer, "issues", item.issues);
  writer.end_object();
}

// Has the same members as a microdata item except for nested items, so there is no recursion here.
void write_rdfa_item(JsonTextWriter& writer, const RdfaItem& item) {
  writer.begin_object();
  writer.member("properties");
  write_text_map(writer, item.properties);
  write_issues(writer, "issues", item.issues);
  writer.end_object();
}

void write_stylesheet(JsonTextWriter& writer, const StylesheetInfo& stylesheet) {
  writer.begin_object();
  writer.member("url");
  writer.optional_string(stylesheet.url);
  writer.member("media_query");
  writer.optional_string(stylesheet.media_query);
  // The JSON name differs from the field, is_inline, because inline is a C++ keyword.
  writer.member("inline");
  writer.bool_value(stylesheet.is_inline);
  writer.member("size");
  // Tests whether a size is present, not whether it is above zero: a size of 0 is written as 0,
  // and only a missing one as null.
  if (stylesheet.size) {
    writer.uint_value(*stylesheet.size);
  } else {
    writer.null_value();
  }
  write_issues(writer, "issues", stylesheet.issues);
  writer.end_object();
}

// The metric's name is a member here although write_web_vitals_metrics also writes the map key in
// front of this object.
void write_web_vital_metric(JsonTextWriter& writer, const WebVitalMetric& metric) {
  writer.begin_object();
  writer.member("name");
  writer.string_value(metric.name);
  writer.member("value");
  writer.double_value(metric.value);
  writer.member("rating");
  // The rating is stored as text, so a change to what vital_rating_name returns changes the stored
  // JSON too.
  writer.string_value(vital_rating_name(metric.rating));
  write_issues(writer, "issues", metric.issues);
  writer.end_object();
}

void write_accessibility_result(JsonTextWriter& writer, const AccessibilityResult& result) {
  writer.begin_object();
  writer.member("violations");
  writer.begin_array();
  for (const AccessibilityViolation& violation : result.violations) {
    write_violation(writer, violation);
  }
  writer.end_array();
  writer.member("score");
  // A score that is not finite comes out as null, since JSON has no number for it.
  writer.double_value(result.score);
  writer.end_object();
}

void write_javascript_analysis(JsonTextWriter& writer, const JavaScriptAnalysis& analysis) {
  writer.begin_object();
  writer.member("scripts");
  writer.begin_array();
  // Scripts keep the order of the vector, while the domains below come out sorted from their set.
  for (const ScriptInfo& script : analysis.scripts) write_script(writer, script);
  writer.end_array();
  writer.member("third_party_domains");
  write_string_set(writer, analysis.third_party_domains);
  writer.end_object();
}

// All three lists are written even when empty, so a section that found nothing still differs from
// an absent one, for which write_optional_section writes null.
void write_structured_data_analysis(JsonTextWriter& writer,
                                    const StructuredDataAnalysis& analysis) {
  writer.begin_object();
  writer.member("json_ld_items");
  writer.begin_array();
  for (const JsonLdItem& item : analysis.json_ld_items) write_json_ld_item(writer, item);
  writer.end_array();
  writer.member("microdata_items");
  writer.begin_array();
  for (const MicrodataItem& item : analysis.microdata_items) write_microdata_item(writer, item);
  writer.end_array();
  writer.member("rdfa_items");
  writer.begin_array();
  for (const RdfaItem& item : analysis.rdfa_items) write_rdfa_item(writer, item);
  writer.end_array();
  writer.end_object();
}

void write_css_analysis(JsonTextWriter& writer, const CssAnalysis& analysis) {
  writer.begin_object();
  writer.member("stylesheets");
  writer.begin_array();
  for (const StylesheetInfo& stylesheet : analysis.stylesheets) {
    write_stylesheet(writer, stylesheet);
  }
  writer.end_array();
  writer.member("inline_styles_count");
  writer.uint_value(analysis.inline_styles_count);
  writer.member("unique_colors");
  write_string_set(writer, analysis.unique_colors);
  writer.member("used_units");
  write_string_set(writer, analysis.used_units);
  writer.member("vendor_prefixes");
  write_string_set(writer, analysis.vendor_prefixes);
  writer.member("media_queries");
  write_string_set(writer, analysis.media_queries);
  // These last four members are issue lists despite their varied names, so each holds issue
  // objects rather than plain texts.
  write_issues(writer, "important_declarations", analysis.important_declarations);
  write_issues(writer, "potential_duplicates", analysis.potential_duplicates);
  write_issues(writer, "accessibility_issues", analysis.accessibility_issues);
  write_issues(writer, "performance_issues", analysis.performance_issues);
  writer.end_object();
}

// The four AI sections of the page result share this writer, so a change to its members alters all
// of them.
void write_ai_analysis(JsonTextWriter& writer, const AiAnalysis& analysis) {
  writer.begin_object();
  writer.member("recommendations");
  writer.string_array(analysis.recommendations);
  writer.member("raw_response");
  // Written as one string even if the response is itself JSON, so it adds no nesting.
  writer.string_value(analysis.raw_response);
  writer.end_object();
}

}  // namespace tarvelin
