#include "quarnel/output/generators/report_page_outputs.h"

#include <algorithm>

#include "base/json/json_text_reader.h"
#include "quarnel/field_vitals/field_vitals_json.h"

namespace tarvelin::output {

std::uint64_t ReportPageOutputs::issue_count() const {
  std::uint64_t count = 0;
  for (const nlohmann::json& list : warnings) {
    if (list.is_array()) count += list.size();
  }
  return count;
}

ReportPageOutputs parse_report_page_outputs(
    std::span<const storage::AnalyzerOutputRecord> outputs) {
  ReportPageOutputs parsed;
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
    JsonReadResult<nlohmann::json> value = parse_json_value(output.output_data);
    if (!value) continue;
    if (name == "complete_analysis") {
      parsed.analyses.push_back(std::move(*value));
    } else if (name == "warnings") {
      parsed.warnings.push_back(std::move(*value));
    } else {
      parsed.ai_sections.emplace_back(name, std::move(*value));
    }
  }
  return parsed;
}

}  // namespace tarvelin::output
