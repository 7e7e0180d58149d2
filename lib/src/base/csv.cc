/*
 * Turns a CSV text into a header and data rows, then answers lookups by row and column name. The
 * parser takes one record at a time from read_record, which advances a shared position, so a line
 * break inside quotes does not end a row. Rows of uneven length are stored as they are; the
 * mismatch shows up as an error text once a field of that row is asked for.
 */
#include "base/csv.h"

#include <algorithm>

namespace tarvelin::base {
namespace {

// Reads one record starting at `pos` and moves `pos` past its line end.
std::vector<std::string> read_record(std::string_view text, std::size_t& pos) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  while (pos < text.size()) {
    const char c = text[pos++];
    std::string& field = fields.back();
    if (quoted) {
      if (c != '"') {
        field += c;
      } else if (pos < text.size() && text[pos] == '"') {
        field += '"';
        ++pos;
      } else {
        quoted = false;
      }
    } else if (c == '"' && field.empty()) {
      quoted = true;
    } else if (c == ',') {
      // A comma opens the next field even at the record's end, so "a," gives two fields, the
      // second empty.
      fields.emplace_back();
    } else if (c == '\n') {
      break;
    } else if (c == '\r' && pos < text.size() && text[pos] == '\n') {
      ++pos;
      break;
    } else {
      // Also reached by a lone carriage return and by a quote inside an unquoted field; both are
      // kept as text.
      field += c;
    }
  }
  return fields;
}

}  // namespace

CsvTable CsvTable::parse(std::string_view text) {
  CsvTable table;
  std::size_t pos = 0;
  bool first = true;
  while (pos < text.size()) {
    const std::size_t start = pos;
    std::vector<std::string> record = read_record(text, pos);
    const std::string_view line = text.substr(start, pos - start);
    // The raw text is compared, not the record: a line holding only "" also gives one empty field,
    // yet counts as a record.
    if (line == "\n" || line == "\r\n") continue;
    if (first) {
      table.header_ = std::move(record);
      first = false;
    } else {
      table.rows_.push_back(std::move(record));
    }
  }
  return table;
}

CsvTable::Field CsvTable::field(std::size_t row, std::string_view column) const {
  const std::vector<std::string>& record = rows_.at(row);
  if (record.size() != header_.size()) {
    // Row 0 is reported as row 2, since the header counts as row 1.
    return {std::nullopt, "row " + std::to_string(row + 2) + " has " +
                              std::to_string(record.size()) + " fields, but the header has " +
                              std::to_string(header_.size())};
  }
  const auto found = std::find(header_.begin(), header_.end(), column);
  if (found == header_.end()) {
    return {std::nullopt, "missing field `" + std::string(column) + "`"};
  }
  return {record[static_cast<std::size_t>(found - header_.begin())], {}};
}

}  // namespace tarvelin::base
