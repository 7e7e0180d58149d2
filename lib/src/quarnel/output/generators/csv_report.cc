#include "quarnel/output/generators/csv_report.h"

#include "base/number.h"
#include "quarnel/output/generators/json_text.h"
#include "quarnel/output/output_file.h"

namespace tarvelin::output {

namespace {

constexpr std::string_view kFlatHeader =
    "URL,Status Code,Redirect To,Crawl Timestamp,Warnings Count\n";
constexpr std::string_view kFullHeader =
    "URL,Status Code,Redirect To,Crawl Timestamp,Title,Description,Word Count,H1 Count,"
    "Internal Links,External Links,Images,Web Vitals,Warnings\n";

void take_text(const Json& object, const char* key, std::string& field) {
  if (auto it = object.find(key); it != object.end() && it->is_string()) {
    field = it->get<std::string>();
  }
}

void take_count(const Json& object, const char* key, std::uint64_t& field) {
  if (auto it = object.find(key); it != object.end() && it->is_number_unsigned()) {
    field = it->get<std::uint64_t>();
  }
}

void take_length(const Json& object, const char* key, std::uint64_t& field) {
  if (auto it = object.find(key); it != object.end() && it->is_array()) field = it->size();
}

void read_complete_analysis(const Json& analysis, CsvRowData& row) {
  take_text(analysis, "title", row.title);
  take_text(analysis, "description", row.description);
  take_count(analysis, "total_word_count", row.word_count);
  if (auto it = analysis.find("web_vitals_score"); it != analysis.end() && it->is_number()) {
    row.web_vitals_score = it->get<double>();
  }
  if (auto headings = analysis.find("headings"); headings != analysis.end()) {
    take_length(*headings, "h1", row.h1_count);
  }
  take_length(analysis, "internal_links", row.internal_links);
  take_length(analysis, "external_links", row.external_links);
  take_length(analysis, "images", row.images);
  if (row.warnings == 0) take_length(analysis, "warnings", row.warnings);
}

std::string page_cells(const storage::PageRecord& page) {
  std::string line = csv_escape(page.url);
  line += ',';
  line += std::to_string(page.status_code);
  line += ',';
  if (page.redirected_to) line += csv_escape(*page.redirected_to);
  line += ',';
  line += csv_escape(page.crawl_timestamp);
  return line;
}

std::string full_line(const PageWithOutputs& entry) {
  const CsvRowData row = build_csv_row(entry.outputs);
  std::string line = page_cells(entry.page);
  for (const std::string& cell :
       {csv_escape(row.title), csv_escape(row.description), std::to_string(row.word_count),
        std::to_string(row.h1_count), std::to_string(row.internal_links),
        std::to_string(row.external_links), std::to_string(row.images),
        row.web_vitals_score ? base::format_double(*row.web_vitals_score, base::FloatStyle::kPlain)
                             : std::string(),
        std::to_string(row.warnings)}) {
    line += ',';
    line += cell;
  }
  line += '\n';
  return line;
}

std::string flat_line(const PageWithOutputs& entry) {
  std::string line = page_cells(entry.page);
  line += ',';
  line += std::to_string(count_warnings(entry.outputs, 0));
  line += '\n';
  return line;
}

}  // namespace

std::string csv_escape(std::string_view text) {
  if (text.find_first_of(",\"\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

CsvRowData build_csv_row(std::span<const storage::AnalyzerOutputRecord> outputs) {
  CsvRowData row;
  for (const auto& output : outputs) {
    const auto value = parse_output(output.output_data);
    if (!value) continue;
    const std::string& name = output.analyzer_name;
    if (name == "warnings") {
      if (value->is_array()) row.warnings = value->size();
      continue;
    }
    if (!value->is_object()) continue;
    if (name == "complete_analysis") {
      read_complete_analysis(*value, row);
    } else if (name == "content") {
      if (row.word_count == 0) take_count(*value, "word_count", row.word_count);
    } else if (name == "metadata") {
      if (row.title.empty()) take_text(*value, "title", row.title);
      if (row.description.empty()) take_text(*value, "description", row.description);
    }
  }
  return row;
}

std::uint64_t count_warnings(std::span<const storage::AnalyzerOutputRecord> outputs,
                             std::uint64_t start) {
  for (const auto& output : outputs) {
    if (output.analyzer_name != "warnings") continue;
    const auto value = parse_output(output.output_data);
    if (value && value->is_array()) start += value->size();
  }
  return start;
}

OutputStatus write_csv_report(const SessionPages& pages, const std::string& path, bool flat) {
  OutputFile file(path);
  file.write(flat ? kFlatHeader : kFullHeader);
  auto status = pages.for_each([&](const PageWithOutputs& entry) {
    file.write(flat ? flat_line(entry) : full_line(entry));
    return file.status();
  });
  if (!status) {
    (void)file.close();
    return status;
  }
  return file.close();
}

}  // namespace tarvelin::output
