// CSV outputs of a session: one line per page, the full column set taken from the stored
// analysis, or the flat set from the page row and its issue count.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quarnel/output/output_status.h"
#include "quarnel/output/session_pages.h"

namespace tarvelin::output {

// Quoted, with quotes doubled, when the text holds a comma, a double quote, a line feed or a
// carriage return.
std::string csv_escape(std::string_view text);

// The values of the full column set gathered from one page's outputs.
struct CsvRowData {
  std::string title;
  std::string description;
  std::uint64_t word_count = 0;
  std::uint64_t h1_count = 0;
  std::uint64_t internal_links = 0;
  std::uint64_t external_links = 0;
  std::uint64_t images = 0;
  std::uint64_t warnings = 0;
  std::optional<double> web_vitals_score;
};

CsvRowData build_csv_row(std::span<const storage::AnalyzerOutputRecord> outputs);

// `start` plus the length of every output named "warnings" that holds a JSON array.
std::uint64_t count_warnings(std::span<const storage::AnalyzerOutputRecord> outputs,
                             std::uint64_t start);

OutputStatus write_csv_report(const SessionPages& pages, const std::string& path, bool flat);

}  // namespace tarvelin::output
