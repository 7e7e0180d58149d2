// Comma-separated values: the records of a CSV text with a header line, fields found by the
// header's column names.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelin::base {

class CsvTable {
 public:
  // Splits `text` into records at line ends (CR LF or LF) and records into fields at commas. A
  // field that starts with a double quote runs to the closing quote and may hold commas, line
  // ends and doubled quotes (one quote each). The first record is the header; empty lines are
  // skipped.
  static CsvTable parse(std::string_view text);

  std::size_t row_count() const noexcept { return rows_.size(); }

  // The field of row `row` under the header `column`, or an error text when the header has no
  // such column or the row has another number of fields than the header.
  struct Field {
    std::optional<std::string> value;
    std::string error;
  };
  Field field(std::size_t row, std::string_view column) const;

 private:
  std::vector<std::string> header_;
  std::vector<std::vector<std::string>> rows_;
};

}  // namespace tarvelin::base
