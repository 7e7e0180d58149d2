/*
 * Turns search-snippet results into either one JSON array or one CSV table and writes it to a
 * path. In the JSON route each result becomes a record, the records are dumped to one text, and
 * the text is written in a single step. In the CSV route a constant column table pairs each header
 * name with a function that renders its cell, and rows go to the file one by one. The two routes
 * share no state, so the field list exists twice, in the record builder and in the column table,
 * and a change to one needs the same change in the other.
 */
#include "quarnel/output/generators/serp_report.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/number.h"
#include "quarnel/output/generators/csv_columns.h"
#include "quarnel/output/generators/csv_report.h"
#include "quarnel/output/generators/json_text.h"
#include "quarnel/output/output_file.h"

namespace tarvelin::output {

namespace {

using ordered_json = nlohmann::ordered_json;

// Keeps an absent text (null) apart from an empty one (""), a difference the CSV cells do not
// show.
ordered_json optional_text(const std::optional<std::string>& text) {
  return text ? ordered_json(*text) : ordered_json(nullptr);
}

// A 32-bit width written with the digits that identify it as a 32-bit value (0.1, not
// 0.10000000149011612).
ordered_json pixel_width(float width) {
  // JSON has no number for NaN or infinity, so these become null. The test must stay first,
  // because the next line uses the parse result without checking it.
  if (!std::isfinite(width)) return nullptr;
  // Going through text yields the double nearest to the short decimal; a plain float-to-double
  // conversion would keep the float's rounding error and print it.
  return *base::parse_strict_f64(base::format_float(width, base::FloatStyle::kPlain));
}

// The ordered JSON type keeps insertion order, so the sequence of assignments here is the key
// order in the output. A result without issues gets an empty array, not null.
ordered_json serp_record(const storage::SerpAnalysisResult& result) {
  ordered_json issues = ordered_json::array();
  for (storage::SerpIssue issue : result.issues) issues.push_back(storage::serp_issue_name(issue));
  ordered_json record = ordered_json::object();
  record["url"] = result.url;
  record["title"] = optional_text(result.title);
  record["title_length"] = result.title_length;
  record["title_pixel_width"] = pixel_width(result.title_pixel_width);
  record["title_truncated"] = result.title_truncated;
  record["meta_description"] = optional_text(result.meta_description);
  record["description_length"] = result.description_length;
  record["description_pixel_width"] = pixel_width(result.description_pixel_width);
  record["description_truncated"] = result.description_truncated;
  record["og_title"] = optional_text(result.og_title);
  record["og_description"] = optional_text(result.og_description);
  record["twitter_title"] = optional_text(result.twitter_title);
  record["twitter_description"] = optional_text(result.twitter_description);
  record["issues"] = std::move(issues);
  record["timestamp"] = result.timestamp;
  return record;
}

using Serp = storage::SerpAnalysisResult;

// An absent text is an empty cell.
template <std::optional<std::string> Serp::*kText>
std::string text_cell(const Serp& result) {
  return csv_escape((result.*kText).value_or(""));
}

// The member pointer is a template argument, so each instance is a plain function that fits in the
// constant column table. Digits and a minus sign need no CSV escaping.
template <std::int64_t Serp::*kLength>
std::string length_cell(const Serp& result) {
  return std::to_string(result.*kLength);
}

// Formats with the same call that the JSON width is parsed from, so a finite width has the same
// value in both exports.
template <float Serp::*kWidth>
std::string width_cell(const Serp& result) {
  return base::format_float(result.*kWidth, base::FloatStyle::kPlain);
}

template <bool Serp::*kFlag>
std::string flag_cell(const Serp& result) {
  return result.*kFlag ? "true" : "false";
}

// The issue names joined with ';'.
std::string issues_cell(const Serp& result) {
  std::string issues;
  for (storage::SerpIssue issue : result.issues) {
    // The separator goes before every name but the first: two issues give "a;b", none gives an
    // empty text.
    if (!issues.empty()) issues += ';';
    issues += storage::serp_issue_name(issue);
  }
  // Escaped once after joining, so the whole list stays a single cell.
  return csv_escape(issues);
}

// Header and rows are both produced from this table, so a column is added, moved or removed here
// in one place. The order matches the keys of serp_record.
constexpr CsvColumn<Serp> kCsvColumns[] = {
    {"url", [](const Serp& result) { return csv_escape(result.url); }},
    {"title", text_cell<&Serp::title>},
    {"title_length", length_cell<&Serp::title_length>},
    {"title_pixel_width", width_cell<&Serp::title_pixel_width>},
    {"title_truncated", flag_cell<&Serp::title_truncated>},
    {"meta_description", text_cell<&Serp::meta_description>},
    {"description_length", length_cell<&Serp::description_length>},
    {"description_pixel_width", width_cell<&Serp::description_pixel_width>},
    {"description_truncated", flag_cell<&Serp::description_truncated>},
    {"og_title", text_cell<&Serp::og_title>},
    {"og_description", text_cell<&Serp::og_description>},
    {"twitter_title", text_cell<&Serp::twitter_title>},
    {"twitter_description", text_cell<&Serp::twitter_description>},
    {"issues", issues_cell},
    {"timestamp", [](const Serp& result) { return csv_escape(result.timestamp); }},
};

}  // namespace

// The file is written only after the dump has succeeded, so a failed dump leaves the path
// untouched. No results give an empty array.
OutputStatus write_serp_report_json(std::span<const storage::SerpAnalysisResult> results,
                                    const std::string& path) {
  ordered_json array = ordered_json::array();
  for (const auto& result : results) array.push_back(serp_record(result));
  std::string text;
  if (auto status = dump_json(array, kPrettyIndent, text); !status) return status;
  return write_text_file(path, text);
}

OutputStatus write_serp_report_csv(std::span<const storage::SerpAnalysisResult> results,
                                   const std::string& path) {
  OutputFile file(path);
  file.write(csv_header_line<Serp>(kCsvColumns));
  for (const auto& result : results) {
    // Stops at the first failed write instead of rendering the remaining rows; the outcome is
    // reported by close() below.
    if (!file.ok()) break;
    file.write(csv_record_line<Serp>(kCsvColumns, result));
  }
  return file.close();
}

}  // namespace tarvelin::output
