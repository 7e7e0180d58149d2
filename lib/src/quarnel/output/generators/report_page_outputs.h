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
// Every output the HTML reports read, for readers that can leave the others unread.
inline constexpr std::string_view kReportOutputNames[] = {
    "anthropic_analysis", "complete_analysis", "deepseek_analysis", "field_vitals",
    "gemini_analysis",    "openai_analysis",   "warnings"};

// The most issues a page report lists; the rest are counted, and the data exports hold them
// all. A hostile page can carry hundreds of thousands, which no reader could use and which
// would make its report file (and the export's memory) as large as its stored outputs.
inline constexpr std::uint64_t kReportedIssues = 1000;

struct ReportPageOutputs {
  // Every "complete_analysis", in output order, with only the members the reports read (null
  // for an analysis that is not an object).
  std::vector<nlohmann::json> analyses;
  // Every "warnings" output, an array keeping only the issues within the page's first
  // kReportedIssues.
  std::vector<nlohmann::json> warnings;
  std::optional<FieldVitals> field_vitals;  // the first "field_vitals" that reads as a record
  std::vector<std::pair<std::string, nlohmann::json>> ai_sections;  // in output order

  // The page analysis: the first analysis, or null when there is none.
  const nlohmann::json* analysis() const { return analyses.empty() ? nullptr : &analyses.front(); }
  // The number of issues: the items of every "warnings" output that holds an array, all of
  // them, and how many of those the arrays above leave out.
  std::uint64_t issues = 0;
  std::uint64_t issues_not_listed = 0;

  std::uint64_t issue_count() const { return issues; }
};

ReportPageOutputs parse_report_page_outputs(std::span<const storage::AnalyzerOutputRecord> outputs);

}  // namespace tarvelin::output
