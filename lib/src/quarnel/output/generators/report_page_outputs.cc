#include "quarnel/output/generators/report_page_outputs.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "base/json/json_text_reader.h"
#include "quarnel/field_vitals/field_vitals_json.h"

namespace tarvelin::output {

namespace {

// The members of a page analysis that the HTML reports read. The others (link records,
// structured data, scripts, styles, ...) are checked and passed over, never built as values,
// however large a hostile page made them.
constexpr std::array<std::string_view, 28> kReportedMembers = {
    "accessibility_analysis",
    "author",
    "description",
    "early_position_weight",
    "external_links",
    "heading_counts",
    "hostname",
    "images",
    "internal_links",
    "keyword_analysis",
    "ngrams_1",
    "ngrams_2",
    "ngrams_3",
    "og_description",
    "og_image",
    "og_title",
    "scripts",
    "sitename",
    "ssl_expiration_date",
    "stylesheets",
    "title",
    "total_word_count",
    "twitter_description",
    "twitter_image",
    "twitter_title",
    "web_vitals_metrics",
    "web_vitals_recommendations",
    "web_vitals_score",
};
static_assert(std::is_sorted(kReportedMembers.begin(), kReportedMembers.end()));

bool is_reported(std::string_view name) {
  return std::binary_search(kReportedMembers.begin(), kReportedMembers.end(), name);
}

// A page analysis with only its reported members, read by the strict reader; an analysis that
// is not an object stands as null, which the reports treat alike.
JsonReadResult<nlohmann::json> read_report_analysis(std::string_view text) {
  return read_json_text<nlohmann::json>(text, [](JsonTextReader& reader) {
    if (reader.peek_value() != '{') {
      reader.skip_value();
      return nlohmann::json(nullptr);
    }
    nlohmann::json analysis = nlohmann::json::object();
    reader.begin_object();
    for (bool first = true; reader.next_member(first); first = false) {
      std::string name = reader.member_name();
      if (is_reported(name)) {
        analysis[std::move(name)] = reader.read_value();
      } else {
        reader.skip_value();
      }
    }
    return analysis;
  });
}

// A "warnings" output: an array keeps its first `room` issues and counts the others in
// `issues` (the kept ones too) and `not_listed`; any other value is kept whole.
JsonReadResult<nlohmann::json> read_report_issues(std::string_view text, std::uint64_t room,
                                                  std::uint64_t& issues,
                                                  std::uint64_t& not_listed) {
  std::uint64_t counted = 0;
  std::uint64_t skipped = 0;
  auto value = read_json_text<nlohmann::json>(text, [&](JsonTextReader& reader) {
    if (reader.peek_value() != '[') return reader.read_value();
    nlohmann::json list = nlohmann::json::array();
    reader.begin_array();
    for (bool first = true; reader.next_element(first); first = false) {
      ++counted;
      if (list.size() < room) {
        list.push_back(reader.read_value());
      } else {
        reader.skip_value();
        ++skipped;
      }
    }
    return list;
  });
  if (value) {
    issues += counted;
    not_listed += skipped;
  }
  return value;
}

}  // namespace

ReportPageOutputs parse_report_page_outputs(
    std::span<const storage::AnalyzerOutputRecord> outputs) {
  ReportPageOutputs parsed;
  std::uint64_t room = kReportedIssues;  // issues the page's report can still list
  for (const storage::AnalyzerOutputRecord& output : outputs) {
    const std::string& name = output.analyzer_name;
    if (name == "field_vitals") {
      if (parsed.field_vitals) continue;
      if (auto record = read_field_vitals(output.output_data)) parsed.field_vitals = *record;
      continue;
    }
    const bool is_ai = std::find(std::begin(kAiOutputNames), std::end(kAiOutputNames), name) !=
                       std::end(kAiOutputNames);
    if (name != "complete_analysis" && name != "warnings" && !is_ai) continue;
    // The strict reader bounds nesting, so a damaged stored value cannot exhaust the stack
    // when the report copies or prints it.
    JsonReadResult<nlohmann::json> value =
        name == "complete_analysis" ? read_report_analysis(output.output_data)
        : name == "warnings"
            ? read_report_issues(output.output_data, room, parsed.issues, parsed.issues_not_listed)
            : parse_json_value(output.output_data);
    if (!value) continue;
    if (name == "complete_analysis") {
      parsed.analyses.push_back(std::move(*value));
    } else if (name == "warnings") {
      room -= std::min<std::uint64_t>(room, value->is_array() ? value->size() : 1);
      parsed.warnings.push_back(std::move(*value));
    } else {
      parsed.ai_sections.emplace_back(name, std::move(*value));
    }
  }
  return parsed;
}

}  // namespace tarvelin::output
