// The error value of every crawl database operation, and the result types that carry it.
#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>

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

  DbError(Kind kind, std::string message, int sqlite_code = 0)
      : kind_(kind), sqlite_code_(sqlite_code), message_(std::move(message)) {}

  Kind kind() const noexcept { return kind_; }
  // SQLite's extended result code for kSqlite errors, else 0.
  int sqlite_code() const noexcept { return sqlite_code_; }
  // The display text.
  const std::string& message() const noexcept { return message_; }

 private:
  Kind kind_;
  int sqlite_code_;
  std::string message_;
};

// A value or the error that prevented it.
template <typename T>
class DbResult {
 public:
  DbResult(T value) : state_(std::move(value)) {}
  DbResult(DbError error) : state_(std::move(error)) {}

  bool ok() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }

  // Unchecked access (asserted): std::get would pull its exception type into every user,
  // including the C boundary, whose exported symbols must stay exactly the C interface.
  T& value() & {
    assert(ok());
    return *std::get_if<0>(&state_);
  }
  const T& value() const& {
    assert(ok());
    return *std::get_if<0>(&state_);
  }
  T&& value() && {
    assert(ok());
    return std::move(*std::get_if<0>(&state_));
  }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const DbError& error() const& {
    assert(!ok());
    return *std::get_if<1>(&state_);
  }
  DbError&& error() && {
    assert(!ok());
    return std::move(*std::get_if<1>(&state_));
  }

 private:
  std::variant<T, DbError> state_;
};

// Success with no value, or the error.
template <>
class DbResult<void> {
 public:
  DbResult() = default;
  DbResult(DbError error) : error_(std::move(error)), failed_(true) {}

  bool ok() const noexcept { return !failed_; }
  explicit operator bool() const noexcept { return ok(); }

  const DbError& error() const& {
    assert(!ok());
    return error_;
  }
  DbError&& error() && {
    assert(!ok());
    return std::move(error_);
  }

 private:
  DbError error_{DbError::Kind::kSqlite, {}};
  bool failed_ = false;
};

using DbStatus = DbResult<void>;

}  // namespace tarvelin::storage
