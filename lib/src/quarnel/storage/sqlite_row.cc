/*
 * Turns the columns of the current result row into C++ values, checking the storage class before
 * asking SQLite for the value, because SQLite would otherwise convert silently. SqliteRow does the
 * checking and builds errors that name the column. RowFields chains such reads into the fields of
 * a record and keeps the first error. Both look at the statement's current row, so reading has to
 * finish before the next step or reset.
 */
#include "quarnel/storage/sqlite_row.h"

#include <sqlite3.h>

#include <cmath>
#include <limits>
#include <string_view>

#include "base/utf8.h"

namespace tarvelin::storage {
namespace {

// The default covers SQLITE_NULL, the one remaining storage class.
const char* storage_class_name(int type) {
  switch (type) {
    case SQLITE_INTEGER:
      return "INTEGER";
    case SQLITE_FLOAT:
      return "REAL";
    case SQLITE_TEXT:
      return "TEXT";
    case SQLITE_BLOB:
      return "BLOB";
    default:
      return "NULL";
  }
}

}  // namespace

float narrow_to_float(double value) noexcept {
  // Halfway between the largest float and the next power of two: from here on IEEE rounding
  // gives infinity.
  constexpr double kOverflow = 0x1.ffffffp127;
  // 1e39 is finite but past the threshold and becomes infinity, -1e39 negative infinity, while
  // 1e38 goes on to the cast. Infinities and NaN skip this branch because the cast carries them
  // over.
  if (std::isfinite(value) && std::fabs(value) >= kOverflow) {
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    return value > 0 ? kInfinity : -kInfinity;
  }
  return static_cast<float>(value);
}

DbError SqliteRow::column_error(DbError::Kind kind, int column, const std::string& detail) const {
  // SQLite may have no name to give, and the message then shows the index alone. With a name it
  // reads like "column 1 (url): holds INTEGER where TEXT is required".
  const char* name = sqlite3_column_name(stmt_, column);
  std::string message = "column " + std::to_string(column);
  if (name != nullptr) message += std::string(" (") + name + ")";
  message += ": " + detail;
  return DbError(kind, std::move(message));
}

DbError SqliteRow::type_error(int column, const char* expected) const {
  return column_error(DbError::Kind::kColumnType, column,
                      std::string("holds ") +
                          storage_class_name(sqlite3_column_type(stmt_, column)) + " where " +
                          expected + " is required");
}

DbResult<std::string> SqliteRow::text(int column) const {
  // The type is asked first: sqlite3_column_text would turn an INTEGER into text, and the column
  // type is no longer dependable after such a conversion.
  if (sqlite3_column_type(stmt_, column) != SQLITE_TEXT) return type_error(column, "TEXT");
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  // Asked after sqlite3_column_text, so that it counts the bytes of the UTF-8 form even when the
  // file stores UTF-16.
  const int size = sqlite3_column_bytes(stmt_, column);
  if (bytes == nullptr && size > 0) {
    return DbError(DbError::Kind::kSqlite, "out of memory while reading a text column");
  }
  // The view lies in SQLite's own buffer, so it is checked there and copied once, on return. Its
  // length comes from the byte count, which keeps embedded zero bytes.
  std::string_view view(bytes != nullptr ? bytes : "", static_cast<std::size_t>(size));
  if (!base::is_valid_utf8(view)) {
    return column_error(DbError::Kind::kEncoding, column, "text is not valid UTF-8");
  }
  return std::string(view);
}

DbResult<std::optional<std::string>> SqliteRow::optional_text(int column) const {
  if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) return std::optional<std::string>();
  auto value = text(column);
  if (!value) {
    if (value.error().kind() == DbError::Kind::kColumnType) {
      // Rebuilt so that the message also allows NULL. text() rejects the type before any
      // conversion, so the storage class read again here is still the stored one.
      return type_error(column, "TEXT or NULL");
    }
    return std::move(value).error();
  }
  return std::optional<std::string>(std::move(value).value());
}

DbResult<std::int64_t> SqliteRow::int64(int column) const {
  if (sqlite3_column_type(stmt_, column) != SQLITE_INTEGER) return type_error(column, "INTEGER");
  return static_cast<std::int64_t>(sqlite3_column_int64(stmt_, column));
}

DbResult<std::optional<std::int64_t>> SqliteRow::optional_int64(int column) const {
  switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_NULL:
      return std::optional<std::int64_t>();
    case SQLITE_INTEGER:
      return std::optional<std::int64_t>(sqlite3_column_int64(stmt_, column));
    default:
      return type_error(column, "INTEGER or NULL");
  }
}

DbResult<std::int32_t> SqliteRow::int32(int column) const {
  auto value = int64(column);
  if (!value) return std::move(value).error();
  // 2147483647 passes and 2147483648 is an error; a bare cast would turn 4294967297 into 1.
  if (*value < INT32_MIN || *value > INT32_MAX) {
    return column_error(DbError::Kind::kOutOfRange, column,
                        std::to_string(*value) + " is out of the 32-bit integer range");
  }
  return static_cast<std::int32_t>(*value);
}

DbResult<float> SqliteRow::float32(int column) const {
  switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_INTEGER:
      // Every 64-bit integer lies within the float range, so no overflow check is needed, but
      // large ones are rounded: 16777217 becomes 16777216.
      return static_cast<float>(sqlite3_column_int64(stmt_, column));
    case SQLITE_FLOAT:
      return narrow_to_float(sqlite3_column_double(stmt_, column));
    default:
      return type_error(column, "INTEGER or REAL");
  }
}

DbResult<double> SqliteRow::float64(int column) const {
  switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_INTEGER:
      // Integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
      return static_cast<double>(sqlite3_column_int64(stmt_, column));
    case SQLITE_FLOAT:
      return sqlite3_column_double(stmt_, column);
    default:
      return type_error(column, "INTEGER or REAL");
  }
}

DbResult<bool> SqliteRow::boolean(int column) const {
  // NULL is a type error here, not false.
  auto value = int64(column);
  if (!value) return std::move(value).error();
  return *value != 0;
}

// A failed read leaves its field as it was while earlier fields are already filled, so the record
// is usable only if ok() holds at the end of the chain.
template <typename Value, typename Field>
RowFields& RowFields::store(DbResult<Value> value, Field& field) {
  if (!value) {
    error_ = std::move(value).error();
  } else {
    field = std::move(value).value();
  }
  return *this;
}

RowFields& RowFields::read(int column, std::string& field) {
  // The column is read only when ok() holds, so a later failure cannot replace the first error.
  return ok() ? store(row_.text(column), field) : *this;
}

RowFields& RowFields::read(int column, std::optional<std::string>& field) {
  return ok() ? store(row_.optional_text(column), field) : *this;
}

RowFields& RowFields::read(int column, std::int64_t& field) {
  return ok() ? store(row_.int64(column), field) : *this;
}

RowFields& RowFields::read(int column, std::optional<std::int64_t>& field) {
  // Goes through int64, not optional_int64, so NULL is an error even though the field is optional.
  return ok() ? store(row_.int64(column), field) : *this;
}

RowFields& RowFields::read(int column, std::int32_t& field) {
  return ok() ? store(row_.int32(column), field) : *this;
}

RowFields& RowFields::read(int column, float& field) {
  return ok() ? store(row_.float32(column), field) : *this;
}

RowFields& RowFields::read(int column, bool& field) {
  return ok() ? store(row_.boolean(column), field) : *this;
}

}  // namespace tarvelin::storage
