/*
 * Reads stored search-snippet checks and translates issue values to and from their stored names.
 * from_row handles the issue list first, through parse_issues and serp_issue_from_name, then the
 * plain columns. The two parts fail differently: a bad issue text costs only the list and prints a
 * warning, while a column that cannot be read fails the row.
 */
#include "quarnel/storage/serp_analysis_result.h"

#include <array>
#include <cstdio>
#include <utility>

#include <nlohmann/json.hpp>

namespace tarvelin::storage {
namespace {

// Both lookups scan this one table, so the two directions cannot disagree. The names are stored
// data: after a rename, a row holding the old name loses its whole issue list. A new enum value
// needs an entry and a larger array size.
constexpr std::array<std::pair<SerpIssue, std::string_view>, 8> kIssueNames{{
    {SerpIssue::kTitleMissing, "TitleMissing"},
    {SerpIssue::kTitleTooShort, "TitleTooShort"},
    {SerpIssue::kTitleTruncated, "TitleTruncated"},
    {SerpIssue::kDescriptionMissing, "DescriptionMissing"},
    {SerpIssue::kDescriptionTooShort, "DescriptionTooShort"},
    {SerpIssue::kDescriptionTruncated, "DescriptionTruncated"},
    {SerpIssue::kOgTagsMissing, "OgTagsMissing"},
    {SerpIssue::kTwitterCardMissing, "TwitterCardMissing"},
}};

// The issues of a stored text, or the reason they cannot be read.
std::vector<SerpIssue> parse_issues(const std::string& text, std::string& error) {
  // An empty list is also a valid result, as for "[]", so the caller tells failure by the error
  // text, which stays untouched on success.
  nlohmann::json value;
  try {
    value = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    error = e.what();
    return {};
  }
  if (!value.is_array()) {
    error = std::string("expected an array of issue names, found ") + value.type_name();
    return {};
  }
  std::vector<SerpIssue> issues;
  // One bad element discards the whole list: ["TitleMissing","Other"] returns no issues and the
  // error names "Other".
  for (const nlohmann::json& element : value) {
    if (!element.is_string()) {
      error = std::string("expected an issue name, found ") + element.type_name();
      return {};
    }
    const auto issue = serp_issue_from_name(element.get_ref<const std::string&>());
    if (!issue) {
      error = "unknown issue \"" + element.get<std::string>() + "\"";
      return {};
    }
    issues.push_back(*issue);
  }
  return issues;
}

}  // namespace

std::string_view serp_issue_name(SerpIssue issue) noexcept {
  for (const auto& [value, name] : kIssueNames) {
    if (value == issue) return name;
  }
  // A value without a table entry gives an empty name rather than an error.
  return {};
}

std::optional<SerpIssue> serp_issue_from_name(std::string_view name) noexcept {
  for (const auto& [value, issue_name] : kIssueNames) {
    if (issue_name == name) return value;
  }
  return std::nullopt;
}

DbResult<SerpAnalysisResult> SerpAnalysisResult::from_row(const SqliteRow& row) {
  SerpAnalysisResult result;
  std::string issues_text;
  RowFields issues_column(row);
  issues_column.read(13, issues_text);
  // Only the parsing below is forgiving; failing to read the column itself still fails the row.
  if (!issues_column.ok()) return issues_column.error();
  // A malformed issue list is the one damage this reader tolerates: the row stays readable.
  std::string parse_error;
  result.issues = parse_issues(issues_text, parse_error);
  if (!parse_error.empty()) {
    const std::string line =
        "Warning: failed to deserialize SERP issues JSON from database: " + parse_error +
        ". Raw value: " + issues_text + "\n";
    // Written by length, so a NUL byte in the raw value does not cut the line short.
    std::fwrite(line.data(), 1, line.size(), stderr);
  }

  RowFields fields(row);
  // Position 13 is missing from this chain because it is the issues column, read above.
  fields.read(0, result.url)
      .read(1, result.title)
      .read(2, result.title_length)
      .read(3, result.title_pixel_width)
      .read(4, result.title_truncated)
      .read(5, result.meta_description)
      .read(6, result.description_length)
      .read(7, result.description_pixel_width)
      .read(8, result.description_truncated)
      .read(9, result.og_title)
      .read(10, result.og_description)
      .read(11, result.twitter_title)
      .read(12, result.twitter_description)
      .read(14, result.timestamp);
  if (!fields.ok()) return fields.error();
  return result;
}

}  // namespace tarvelin::storage
