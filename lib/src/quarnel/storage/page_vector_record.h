// The sentence embedding of one page with its title, word count and n-gram counts: one row of
// `page_vectors`.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/text_map.h"
#include "quarnel/storage/database_error.h"
#include "quarnel/storage/sqlite_row.h"

namespace tarvelin::storage {

// N-gram text to its count, in byte order of the texts.
using NgramCounts = base::TextMap<std::uint32_t>;

struct PageVectorRecord {
  std::optional<std::int64_t> id;
  std::string url;
  std::string title;
  std::vector<float> vector;
  std::int64_t word_count = 0;
  NgramCounts ngrams_2;
  NgramCounts ngrams_3;
  std::string crawl_session_id;
  std::string created_at;

  // A new record stamped now.
  static PageVectorRecord create(std::string url, std::string title, std::vector<float> vector,
                                 std::int64_t word_count, NgramCounts ngrams_2,
                                 NgramCounts ngrams_3, std::string crawl_session_id);

  // Reads the columns id, url, title, vector, word_count, ngrams_2, ngrams_3,
  // crawl_session_id, created_at, parsing the JSON columns back.
  static DbResult<PageVectorRecord> from_row(const SqliteRow& row);
};

// The stored form of a vector: a JSON array with each value in the shortest text that reads
// back as the same float. A NaN or infinite value has no JSON form and is refused, since it
// would make every later read of the table fail.
DbResult<std::string> vector_json(std::span<const float> vector);

// The stored form of n-gram counts: a JSON object, one member per n-gram.
DbResult<std::string> ngram_counts_json(const NgramCounts& counts);

}  // namespace tarvelin::storage
