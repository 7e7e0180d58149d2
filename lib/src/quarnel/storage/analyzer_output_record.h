// A named JSON output of a page ("complete_analysis", "warnings", "field_vitals"): one row of
// `analyzer_outputs`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "quarnel/storage/database_error.h"
#include "quarnel/storage/sqlite_row.h"

namespace tarvelin::storage {

struct AnalyzerOutputRecord {
  std::optional<std::int64_t> id;
  std::int64_t page_id = 0;
  std::string analyzer_name;
  std::string output_data;  // compact JSON text
  std::string created_at;

  // A new output row stamped now. The value is stored as compact JSON with the members of
  // every object in ascending byte order of their names, whatever order they were built in.
  static AnalyzerOutputRecord create(std::int64_t page_id, std::string analyzer_name,
                                     const nlohmann::json& output);
  static AnalyzerOutputRecord create(std::int64_t page_id, std::string analyzer_name,
                                     const nlohmann::ordered_json& output);

  // Reads the columns id, page_id, analyzer_name, output_data, created_at.
  static DbResult<AnalyzerOutputRecord> from_row(const SqliteRow& row);
};

}  // namespace tarvelin::storage
