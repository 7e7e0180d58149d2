// The stored outputs of one page that the HTML reports read, each parsed once: analyses,
// issue lists, field data and AI sections. Outputs that do not parse (or nest deeper than the
// strict JSON reader allows) are left out.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "quarnel/field_vitals/field_vitals.h"
#include "quarnel/storage/analyzer_output_record.h"

namespace tarvelin::output {

// The AI outputs a page report shows, by output name.
inline constexpr std::string_view kAiOutputNames[] = {"openai_analysis", "gemini_analysis",
                                                      "deepseek_analysis", "anthropic_analysis"};

struct ReportPageOutputs {
  std::vector<nlohmann::json> analyses;     // every "complete_analysis", in output order
  std::vector<nlohmann::json> warnings;     // every "warnings"
  std::optional<FieldVitals> field_vitals;  // the first "field_vitals" that reads as a record
  std::vector<std::pair<std::string, nlohmann::json>> ai_sections;  // in output order

  // The page analysis: the first analysis, or null when there is none.
  const nlohmann::json* analysis() const { return analyses.empty() ? nullptr : &analyses.front(); }
  // The number of issues: the items of every "warnings" output that holds an array.
  std::uint64_t issue_count() const;
};

ReportPageOutputs parse_report_page_outputs(std::span<const storage::AnalyzerOutputRecord> outputs);

}  // namespace tarvelin::output
