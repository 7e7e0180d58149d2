// Reading the columns of a result row into record fields. Each field type accepts only the
// storage classes that can hold it; anything else is an error naming the column, so a damaged
// or foreign row fails its read instead of turning into a wrong value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "quarnel/storage/database_error.h"

struct sqlite3_stmt;

namespace tarvelin::storage {

// `value` rounded to the nearest 32-bit float, infinite beyond the float range (a plain cast of
// such a value is undefined behaviour).
float narrow_to_float(double value) noexcept;

class SqliteRow {
 public:
  explicit SqliteRow(sqlite3_stmt* stmt) noexcept : stmt_(stmt) {}

  // TEXT holding valid UTF-8.
  DbResult<std::string> text(int column) const;
  // NULL (absent) or TEXT holding valid UTF-8.
  DbResult<std::optional<std::string>> optional_text(int column) const;
  // INTEGER.
  DbResult<std::int64_t> int64(int column) const;
  // NULL (absent) or INTEGER.
  DbResult<std::optional<std::int64_t>> optional_int64(int column) const;
  // INTEGER within the signed 32-bit range.
  DbResult<std::int32_t> int32(int column) const;
  // INTEGER converted or REAL narrowed to 32 bits.
  DbResult<float> float32(int column) const;
  // INTEGER converted or REAL.
  DbResult<double> float64(int column) const;
  // INTEGER: true when not 0.
  DbResult<bool> boolean(int column) const;

  // An error about `column` of this row, for readers that convert a column further.
  DbError column_error(DbError::Kind kind, int column, const std::string& detail) const;

 private:
  DbError type_error(int column, const char* expected) const;

  sqlite3_stmt* stmt_;
};

// Reads a row column by column into record fields, each by the rule of its field type; after
// the first failing column the later reads are skipped and that error is kept.
class RowFields {
 public:
  explicit RowFields(const SqliteRow& row) noexcept : row_(row) {}

  RowFields& read(int column, std::string& field);
  RowFields& read(int column, std::optional<std::string>& field);
  RowFields& read(int column, std::int64_t& field);
  // A row id: read as a 64-bit integer and held as present.
  RowFields& read(int column, std::optional<std::int64_t>& field);
  RowFields& read(int column, std::int32_t& field);
  RowFields& read(int column, float& field);
  RowFields& read(int column, bool& field);

  bool ok() const noexcept { return !error_.has_value(); }
  const DbError& error() const { return *error_; }

 private:
  template <typename Value, typename Field>
  RowFields& store(DbResult<Value> value, Field& field);

  const SqliteRow& row_;
  std::optional<DbError> error_;
};

}  // namespace tarvelin::storage
