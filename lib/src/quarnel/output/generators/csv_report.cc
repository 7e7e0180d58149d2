/*
 * Turns a crawl's pages into CSV lines, one per page, in either a full or a flat set of columns.
 * For each page a record is made from the page row and its analyzer outputs, and the table of the
 * chosen set turns that record into a line; the header comes from the same table. The full set
 * merges values out of several outputs through build_csv_row, while the flat set needs only the
 * total from count_warnings.
 */
#include "quarnel/output/generators/csv_report.h"

#include <charconv>
#include <optional>

#include "base/number.h"
#include "quarnel/output/generators/csv_columns.h"
#include "quarnel/output/generators/json_text.h"
#include "quarnel/output/generators/stored_json.h"
#include "quarnel/output/output_file.h"

namespace tarvelin::output {

namespace {

namespace walk = json_walk;

// A member of the object at `pos` whose value is a text.
void take_text(std::string_view text, std::size_t pos, std::string_view key, std::string& field) {
  // An absent key or a value that is no text leaves the field alone, so what an earlier output put
  // there survives.
  if (const auto at = walk::find_member(text, pos, key)) {
    if (auto value = walk::string_value(text, *at)) field = std::move(*value);
  }
}

// A member whose value is an integer the JSON library reads as unsigned (no sign, no fraction,
// no exponent, within 64 bits).
void take_count(std::string_view text, std::size_t pos, std::string_view key,
                std::uint64_t& field) {
  const auto at = walk::find_member(text, pos, key);
  if (!at || walk::kind_at(text, *at) != JsonKind::kNumber) return;
  const std::string_view token = walk::number_token(text, *at);
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
  // Digits must use up the whole token: "12.5" stops at the dot and "1e3" at the e, so the field
  // keeps its value; "-3" and a number past 64 bits give an error instead.
  if (error == std::errc() && end == token.data() + token.size()) field = value;
}

void take_length(std::string_view text, std::size_t pos, std::string_view key,
                 std::uint64_t& field) {
  const auto at = walk::find_member(text, pos, key);
  if (at && walk::kind_at(text, *at) == JsonKind::kArray) {
    field = walk::count_elements(text, *at);
  }
}

// A number as the JSON library reads it, widened to a double.
std::optional<double> number_value(std::string_view text, std::size_t pos) {
  if (walk::kind_at(text, pos) != JsonKind::kNumber) return std::nullopt;
  // With the last argument false, a failed parse gives a discarded value rather than an exception,
  // and is_number is false for that.
  const Json value = Json::parse(walk::number_token(text, pos), nullptr, false);
  if (!value.is_number()) return std::nullopt;
  return value.get<double>();
}

void read_complete_analysis(std::string_view text, CsvRowData& row) {
  take_text(text, 0, "title", row.title);
  take_text(text, 0, "description", row.description);
  take_count(text, 0, "total_word_count", row.word_count);
  if (const auto at = walk::find_member(text, 0, "web_vitals_score")) {
    if (const auto score = number_value(text, *at)) row.web_vitals_score = *score;
  }
  if (const auto headings = walk::find_member(text, 0, "headings");
      headings && walk::kind_at(text, *headings) == JsonKind::kObject) {
    take_length(text, *headings, "h1", row.h1_count);
  }
  take_length(text, 0, "internal_links", row.internal_links);
  take_length(text, 0, "external_links", row.external_links);
  take_length(text, 0, "images", row.images);
  // A count already taken from a warnings output stays unless it is 0; a warnings array read later
  // replaces this one in build_csv_row.
  if (row.warnings == 0) take_length(text, 0, "warnings", row.warnings);
}

// What a line of each set is written from: the page record and the values gathered for it.
struct FullRecord {
  // Refers to the caller's page, so a record must not outlive the entry it was made from.
  const storage::PageRecord& page;
  CsvRowData row;
};

struct FlatRecord {
  const storage::PageRecord& page;
  std::uint64_t warnings;
};

// The page record's own columns, with which both sets begin.
template <typename Record>
std::string url_cell(const Record& record) {
  return csv_escape(record.page.url);
}

template <typename Record>
std::string status_cell(const Record& record) {
  return std::to_string(record.page.status_code);
}

template <typename Record>
std::string redirect_cell(const Record& record) {
  return record.page.redirected_to ? csv_escape(*record.page.redirected_to) : std::string();
}

template <typename Record>
std::string timestamp_cell(const Record& record) {
  return csv_escape(record.page.crawl_timestamp);
}

// The member is a template argument because a table cell is a plain function pointer, which cannot
// capture which count to print.
template <std::uint64_t CsvRowData::*kCount>
std::string count_cell(const FullRecord& record) {
  return std::to_string(record.row.*kCount);
}

constexpr CsvColumn<FullRecord> kFullColumns[] = {
    {"URL", url_cell<FullRecord>},
    {"Status Code", status_cell<FullRecord>},
    {"Redirect To", redirect_cell<FullRecord>},
    {"Crawl Timestamp", timestamp_cell<FullRecord>},
    {"Title", [](const FullRecord& record) { return csv_escape(record.row.title); }},
    {"Description", [](const FullRecord& record) { return csv_escape(record.row.description); }},
    {"Word Count", count_cell<&CsvRowData::word_count>},
    {"H1 Count", count_cell<&CsvRowData::h1_count>},
    {"Internal Links", count_cell<&CsvRowData::internal_links>},
    {"External Links", count_cell<&CsvRowData::external_links>},
    {"Images", count_cell<&CsvRowData::images>},
    {"Web Vitals",
     [](const FullRecord& record) {
       // A missing score gives an empty cell, which keeps it apart from a score of 0.
       const std::optional<double>& score = record.row.web_vitals_score;
       return score ? base::format_double(*score, base::FloatStyle::kPlain) : std::string();
     }},
    {"Warnings", count_cell<&CsvRowData::warnings>},
};

constexpr CsvColumn<FlatRecord> kFlatColumns[] = {
    {"URL", url_cell<FlatRecord>},
    {"Status Code", status_cell<FlatRecord>},
    {"Redirect To", redirect_cell<FlatRecord>},
    {"Crawl Timestamp", timestamp_cell<FlatRecord>},
    {"Warnings Count", [](const FlatRecord& record) { return std::to_string(record.warnings); }},
};

std::string full_line(const PageWithOutputs& entry) {
  return csv_record_line<FullRecord>(kFullColumns, {entry.page, build_csv_row(entry.outputs)});
}

std::string flat_line(const PageWithOutputs& entry) {
  return csv_record_line<FlatRecord>(kFlatColumns, {entry.page, count_warnings(entry.outputs, 0)});
}

}  // namespace

std::string csv_escape(std::string_view text) {
  // A bare carriage return ends a record for readers that follow RFC 4180, as a line feed does.
  if (text.find_first_of(",\"\n\r") == std::string_view::npos) return std::string(text);
  // The whole cell is wrapped in quotes and each quote inside it is doubled: 5" pipe, long becomes
  // "5"" pipe, long".
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

// Values in complete_analysis replace what the row holds, whereas content and metadata fill only
// what is still 0 or empty. If complete_analysis says 500 words and content says 480, the row ends
// with 500 whichever is read first.
CsvRowData build_csv_row(std::span<const storage::AnalyzerOutputRecord> outputs) {
  CsvRowData row;
  for (const auto& output : outputs) {
    const std::optional<CanonicalJson> value = CanonicalJson::read(output.output_data);
    if (!value) continue;
    const std::string_view text = value->text();
    const std::string& name = output.analyzer_name;
    const JsonKind kind = walk::kind_at(text, 0);
    // Handled before the object test below, which would skip this output because its value is a
    // bare array.
    if (name == "warnings") {
      if (kind == JsonKind::kArray) row.warnings = walk::count_elements(text, 0);
      continue;
    }
    if (kind != JsonKind::kObject) continue;
    if (name == "complete_analysis") {
      read_complete_analysis(text, row);
    } else if (name == "content") {
      if (row.word_count == 0) take_count(text, 0, "word_count", row.word_count);
    } else if (name == "metadata") {
      if (row.title.empty()) take_text(text, 0, "title", row.title);
      if (row.description.empty()) take_text(text, 0, "description", row.description);
    }
  }
  return row;
}

// Adds up the arrays of all warnings outputs: two with 2 and 3 entries give 5 from a start of 0,
// where build_csv_row keeps the count read last. Warnings listed inside complete_analysis are not
// counted, so the two column sets can show different numbers for one page.
std::uint64_t count_warnings(std::span<const storage::AnalyzerOutputRecord> outputs,
                             std::uint64_t start) {
  for (const auto& output : outputs) {
    if (output.analyzer_name != "warnings") continue;
    const std::optional<CanonicalJson> value = CanonicalJson::read(output.output_data);
    if (value && walk::kind_at(value->text(), 0) == JsonKind::kArray) {
      start += walk::count_elements(value->text(), 0);
    }
  }
  return start;
}

OutputStatus write_csv_report(const SessionPages& pages, const std::string& path, bool flat) {
  OutputFile file(path);
  file.write(flat ? csv_header_line<FlatRecord>(kFlatColumns)
                  : csv_header_line<FullRecord>(kFullColumns));
  // Returning the file's status after each page hands a failed write to the pass. With no pages
  // the file holds the header line alone.
  auto status = pages.for_each([&](const PageWithOutputs& entry) {
    file.write(flat ? flat_line(entry) : full_line(entry));
    return file.status();
  });
  if (!status) return status;
  return file.close();
}

}  // namespace tarvelin::output
