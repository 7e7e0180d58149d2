// The JSON writers of the analysis sections of a page result. Each writes one object with the
// members in the record's declaration order, null for absent optional values, issue lists as
// arrays of issue objects, sets as arrays of distinct strings.
#pragma once

#include "base/json/json_text_writer.h"
#include "quarnel/page_result/accessibility_result.h"
#include "quarnel/page_result/ai_analysis.h"
#include "quarnel/page_result/css_analysis.h"
#include "quarnel/page_result/javascript_analysis.h"
#include "quarnel/page_result/structured_data_analysis.h"
#include "quarnel/page_result/web_vital_metric.h"

namespace tarvelin {

// The entries of the sections' lists, each one object.
// {"key", "guideline", "link", "element", "location": {"line", "column", "xpath"} or null,
// "message"}.
void write_violation(JsonTextWriter& writer, const AccessibilityViolation& violation);
// {"url", "is_async", "is_defer", "integrity_hash", "crossorigin"}.
void write_script(JsonTextWriter& writer, const ScriptInfo& script);
// {"schema_type", "properties", "issues"}.
void write_json_ld_item(JsonTextWriter& writer, const JsonLdItem& item);
// {"properties", "nested_items", "issues"}.
void write_microdata_item(JsonTextWriter& writer, const MicrodataItem& item);
// {"properties", "issues"}.
void write_rdfa_item(JsonTextWriter& writer, const RdfaItem& item);
// {"url", "media_query", "inline", "size", "issues"}.
void write_stylesheet(JsonTextWriter& writer, const StylesheetInfo& stylesheet);

// {"name", "value", "rating", "issues"}; a value that is not finite is null.
void write_web_vital_metric(JsonTextWriter& writer, const WebVitalMetric& metric);

// {"violations": [{"key", "guideline", "link", "element", "location": {"line", "column",
// "xpath"} or null, "message"}...], "score"}.
void write_accessibility_result(JsonTextWriter& writer, const AccessibilityResult& result);

// {"scripts": [{"url", "is_async", "is_defer", "integrity_hash", "crossorigin"}...],
// "third_party_domains"}.
void write_javascript_analysis(JsonTextWriter& writer, const JavaScriptAnalysis& analysis);

// {"json_ld_items": [{"schema_type", "properties", "issues"}...], "microdata_items":
// [{"properties", "nested_items", "issues"}...], "rdfa_items": [{"properties", "issues"}...]}.
void write_structured_data_analysis(JsonTextWriter& writer, const StructuredDataAnalysis& analysis);

// {"stylesheets": [{"url", "media_query", "inline", "size", "issues"}...],
// "inline_styles_count", "unique_colors", "used_units", "vendor_prefixes", "media_queries",
// "important_declarations", "potential_duplicates", "accessibility_issues",
// "performance_issues"}.
void write_css_analysis(JsonTextWriter& writer, const CssAnalysis& analysis);

// {"recommendations", "raw_response"}.
void write_ai_analysis(JsonTextWriter& writer, const AiAnalysis& analysis);

}  // namespace tarvelin
