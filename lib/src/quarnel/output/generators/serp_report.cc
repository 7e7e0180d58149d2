#include "quarnel/output/generators/serp_report.h"

#include <cmath>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/number.h"
#include "quarnel/output/generators/json_text.h"
#include "quarnel/output/output_file.h"

namespace tarvelin::output {

namespace {

using ordered_json = nlohmann::ordered_json;

constexpr std::string_view kCsvHeader =
    "url,title,title_length,title_pixel_width,title_truncated,meta_description,"
    "description_length,description_pixel_width,description_truncated,og_title,og_description,"
    "twitter_title,twitter_description,issues,timestamp\n";

ordered_json optional_text(const std::optional<std::string>& text) {
  return text ? ordered_json(*text) : ordered_json(nullptr);
}

// A 32-bit width written with the digits that identify it as a 32-bit value (0.1, not
// 0.10000000149011612).
ordered_json pixel_width(float width) {
  if (!std::isfinite(width)) return nullptr;
  return *base::parse_strict_f64(base::format_float(width, base::FloatStyle::kPlain));
}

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

// Quoted only when the cell holds the delimiter, a quote or a line break.
std::string csv_cell(std::string_view text) {
  if (text.find_first_of(",\"\n\r") == std::string_view::npos) return std::string(text);
  std::string cell = "\"";
  for (char c : text) {
    if (c == '"') cell += '"';
    cell += c;
  }
  cell += '"';
  return cell;
}

std::string csv_row(const storage::SerpAnalysisResult& r) {
  const auto text = [](const std::optional<std::string>& t) { return csv_cell(t.value_or("")); };
  const auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
  const auto width = [](float w) { return base::format_float(w, base::FloatStyle::kPlain); };
  std::string issues;
  for (storage::SerpIssue issue : r.issues) {
    if (!issues.empty()) issues += ';';
    issues += storage::serp_issue_name(issue);
  }
  std::string row = csv_cell(r.url);
  for (const std::string& cell :
       {text(r.title), std::to_string(r.title_length), width(r.title_pixel_width),
        flag(r.title_truncated), text(r.meta_description), std::to_string(r.description_length),
        width(r.description_pixel_width), flag(r.description_truncated), text(r.og_title),
        text(r.og_description), text(r.twitter_title), text(r.twitter_description),
        csv_cell(issues), csv_cell(r.timestamp)}) {
    row += ',';
    row += cell;
  }
  row += '\n';
  return row;
}

}  // namespace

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
  file.write(kCsvHeader);
  for (const auto& result : results) {
    if (!file.ok()) break;
    file.write(csv_row(result));
  }
  return file.close();
}

}  // namespace tarvelin::output
