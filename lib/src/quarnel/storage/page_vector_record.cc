/*
 * Converts the vector and n-gram counts of a page between their typed form and the JSON text kept
 * in the table. vector_json and ngram_counts_json write the texts; from_row reads them back
 * through parse_vector and parse_ngram_counts. Text that cannot be read becomes a kConversion
 * error tied to its column, and a value that cannot be written becomes kJsonWrite. A change to
 * either form has to be made on both sides.
 */
#include "quarnel/storage/page_vector_record.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "base/number.h"
#include "base/time.h"

namespace tarvelin::storage {
namespace {

// Whole numbers are accepted beside fractions: "[1,0.5]" gives the two floats 1 and 0.5, and "[]"
// an empty vector. One element of another kind fails the whole text, so "[1,null]" is an error at
// index 1.
DbResult<std::vector<float>> parse_vector(const SqliteRow& row, int column,
                                          const std::string& text) {
  auto fail = [&](const std::string& detail) {
    return row.column_error(DbError::Kind::kConversion, column, detail);
  };
  nlohmann::json value;
  // The parser reports malformed text by throwing; the catch turns that into a DbError so that no
  // exception leaves the reader.
  try {
    value = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    return fail(e.what());
  }
  if (!value.is_array()) return fail("expected a JSON array of numbers");
  std::vector<float> vector;
  vector.reserve(value.size());
  for (const nlohmann::json& element : value) {
    if (element.is_number_integer()) {
      // Both signed and unsigned integers land here.
      vector.push_back(element.is_number_unsigned()
                           ? static_cast<float>(element.get<std::uint64_t>())
                           : static_cast<float>(element.get<std::int64_t>()));
    } else if (element.is_number_float()) {
      vector.push_back(narrow_to_float(element.get<double>()));
    } else {
      // Each earlier element added exactly one float, so the vector's size is the index of the
      // element that failed.
      return fail("expected a number at index " + std::to_string(vector.size()) + ", found " +
                  element.type_name());
    }
  }
  return vector;
}

// Accepts an object such as {"red fox":2}. A count of 4294967295 is the largest that fits;
// 4294967296, -1 and 2.5 each fail the whole column.
DbResult<NgramCounts> parse_ngram_counts(const SqliteRow& row, int column,
                                         const std::string& text) {
  auto fail = [&](const std::string& detail) {
    return row.column_error(DbError::Kind::kConversion, column, detail);
  };
  // This has to be the sorted json type: ordered_json would keep the order of the text, not the
  // byte order NgramCounts holds.
  nlohmann::json value;
  try {
    value = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    return fail(e.what());
  }
  if (!value.is_object()) return fail("expected a JSON object of counts");
  // The members of a parsed object come in byte order of their names, each name once.
  NgramCounts counts;
  // The kind is tested before the value is fetched, because get would throw on a string and this
  // loop lies outside the try.
  for (const auto& [ngram, count] : value.items()) {
    // Non-negative integers parse as unsigned; negatives, fractions and other kinds fail.
    if (!count.is_number_unsigned() ||
        count.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
      return fail("the count of \"" + ngram + "\" is not an unsigned 32-bit integer");
    }
    counts.append(ngram, static_cast<std::uint32_t>(count.get<std::uint64_t>()));
  }
  return counts;
}

}  // namespace

PageVectorRecord PageVectorRecord::create(std::string url, std::string title,
                                          std::vector<float> vector, std::int64_t word_count,
                                          NgramCounts ngrams_2, NgramCounts ngrams_3,
                                          std::string crawl_session_id) {
  // The id is left empty, and created_at is the time of this call, not a value from the caller.
  PageVectorRecord record;
  record.url = std::move(url);
  record.title = std::move(title);
  record.vector = std::move(vector);
  record.word_count = word_count;
  record.ngrams_2 = std::move(ngrams_2);
  record.ngrams_3 = std::move(ngrams_3);
  record.crawl_session_id = std::move(crawl_session_id);
  record.created_at = base::now_rfc3339_utc();
  return record;
}

DbResult<PageVectorRecord> PageVectorRecord::from_row(const SqliteRow& row) {
  // The three JSON columns go through local strings because their record fields are not text. They
  // are read and parsed before the plain columns, so in a row damaged in both places the JSON
  // error is the one returned.
  std::string vector_text, ngrams_2_text, ngrams_3_text;
  RowFields json_columns(row);
  json_columns.read(3, vector_text).read(5, ngrams_2_text).read(6, ngrams_3_text);
  if (!json_columns.ok()) return json_columns.error();

  PageVectorRecord record;
  auto vector = parse_vector(row, 3, vector_text);
  if (!vector) return std::move(vector).error();
  record.vector = std::move(vector).value();
  auto ngrams_2 = parse_ngram_counts(row, 5, ngrams_2_text);
  if (!ngrams_2) return std::move(ngrams_2).error();
  record.ngrams_2 = std::move(ngrams_2).value();
  auto ngrams_3 = parse_ngram_counts(row, 6, ngrams_3_text);
  if (!ngrams_3) return std::move(ngrams_3).error();
  record.ngrams_3 = std::move(ngrams_3).value();

  RowFields fields(row);
  fields.read(0, record.id)
      .read(4, record.word_count)
      .read(1, record.url)
      .read(2, record.title)
      .read(7, record.crawl_session_id)
      .read(8, record.created_at);
  if (!fields.ok()) return fields.error();
  return record;
}

DbResult<std::string> vector_json(std::span<const float> vector) {
  std::string text = "[";
  for (std::size_t i = 0; i < vector.size(); ++i) {
    // The JSON library would write a NaN as null, which parse_vector refuses. The index in the
    // message counts from 0, so {0.5, NaN} names value 1.
    if (!std::isfinite(vector[i])) {
      return DbError(DbError::Kind::kJsonWrite,
                     "vector value " + std::to_string(i) + " is not a finite number");
    }
    if (i > 0) text += ',';
    // Formatting as float matters: widened to double, 0.1f would be written as
    // 0.10000000149011612.
    text += base::format_float(vector[i], base::FloatStyle::kShortest);
  }
  text += ']';
  return text;
}

DbResult<std::string> ngram_counts_json(const NgramCounts& counts) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  for (const auto& [ngram, count] : counts) object[ngram] = count;
  // dump throws on an n-gram that is not valid UTF-8. Here that is an error, since replacing bytes
  // would change the n-gram's text.
  try {
    return object.dump();
  } catch (const nlohmann::json::exception& e) {
    return DbError(DbError::Kind::kJsonWrite, e.what());
  }
}

}  // namespace tarvelin::storage
