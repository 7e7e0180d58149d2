// The columns of a CSV report as one table: each entry holds a column's header and the function
// that writes the column's cell for a record, so the header line and every record line come
// from the same list and a column is added in one place.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace tarvelin::output {

template <typename Record>
struct CsvColumn {
  std::string_view header;
  // The cell's text as it goes into the file, escaped where the column needs it.
  std::string (*cell)(const Record& record);
};

template <typename Record>
using CsvColumns = std::span<const CsvColumn<Record>>;

// The headers, separated by commas, and a line feed.
template <typename Record>
std::string csv_header_line(CsvColumns<Record> columns) {
  std::string line;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) line += ',';
    line += columns[i].header;
  }
  line += '\n';
  return line;
}

// The record's cells in column order, separated by commas, and a line feed.
template <typename Record>
std::string csv_record_line(CsvColumns<Record> columns, const Record& record) {
  std::string line;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) line += ',';
    line += columns[i].cell(record);
  }
  line += '\n';
  return line;
}

}  // namespace tarvelin::output
