// The page-vector store: every page vector of a crawl database held in memory, appended as
// pages are analysed, searched by cosine similarity.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/storage/database.h"
#include "quarnel/storage/database_error.h"
#include "quarnel/storage/page_vector_record.h"

namespace tarvelin::semantic {

// One answer of a similarity query.
struct SimilarPage {
  std::string url;
  std::string title;
  std::int64_t word_count = 0;
  float score = 0;
};

// Copies share the database handle and the held list, so any copy sees every add. Any thread
// may use a store: queries share a reader-writer lock, adds take it exclusively only to change
// the list after their row is written.
class VectorStorage {
 public:
  // Opens (creating when missing) the crawl database at `db_path` and loads it.
  static storage::DbResult<VectorStorage> open(std::string_view db_path);

  // A store over `database` holding every page vector of the file, of every session, in the
  // order the table yields them.
  static storage::DbResult<VectorStorage> load_all(storage::CrawlDatabase database);

  // Writes the page's row (replacing the row its URL already has, from any session) and then
  // holds the new record at the end of the list in place of any record of the same URL. A
  // vector with a NaN or infinite value is refused; a failure leaves the list untouched.
  storage::DbStatus add_page(std::string_view url, std::string_view title,
                             std::vector<float> vector, const storage::NgramCounts& ngrams_2,
                             const storage::NgramCounts& ngrams_3, std::int64_t word_count,
                             std::string_view session_id);

  // The `limit` held pages most similar to `query`, best first; equal scores keep list order.
  // A record whose vector differs in length from the query, and a zero vector on either side,
  // score 0.
  std::vector<SimilarPage> find_similar(std::span<const float> query, std::size_t limit) const;

  // A copy of the held records in list order.
  std::vector<storage::PageVectorRecord> records() const;

 private:
  struct Shared;
  explicit VectorStorage(storage::CrawlDatabase database);

  storage::CrawlDatabase database_;
  std::shared_ptr<Shared> shared_;
};

// The cosine similarity of two vectors in 32-bit arithmetic, each sum accumulated from index 0
// upwards; 0 when the lengths differ, both are empty, either squared norm is not above
// `min_squared_norm` (so a zero vector always scores 0), or the result is not a number.
float cosine_similarity(std::span<const float> a, std::span<const float> b,
                        float min_squared_norm = 0.0F);

}  // namespace tarvelin::semantic
