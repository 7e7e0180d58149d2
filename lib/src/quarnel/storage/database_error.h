// The error value of every crawl database operation, and the result types that carry it.
#pragma once

#include <string>
#include <utility>

#include "base/result.h"

namespace tarvelin::storage {

class DbError {
 public:
  enum class Kind {
    kSqlite,      // reported by SQLite; the text is SQLite's message
    kColumnType,  // a column of the wrong storage class
    kEncoding,    // a text column that is not valid UTF-8
    kOutOfRange,  // an integer column beyond its field's range
    kConversion,  // a JSON column that does not parse into its field
    kJsonWrite,   // a value that cannot be written as JSON
  };

  DbError(Kind kind, std::string message, int sqlite_code = 0, int descriptor_shortage = 0)
      : kind_(kind),
        sqlite_code_(sqlite_code),
        descriptor_shortage_(descriptor_shortage),
        message_(std::move(message)) {}

  Kind kind() const noexcept { return kind_; }
  // SQLite's extended result code for kSqlite errors, else 0.
  int sqlite_code() const noexcept { return sqlite_code_; }
  // EMFILE or ENFILE when SQLite could not open a file for want of a descriptor, else 0: a
  // shortage that may pass, unlike the other reasons a file does not open.
  int descriptor_shortage() const noexcept { return descriptor_shortage_; }
  // The display text.
  const std::string& message() const noexcept { return message_; }

 private:
  Kind kind_;
  int sqlite_code_;
  int descriptor_shortage_;
  std::string message_;
};

// A value or the database error that prevented it.
template <typename T>
using DbResult = base::Result<T, DbError>;

// Success with no value, or the error.
using DbStatus = DbResult<void>;

}  // namespace tarvelin::storage
