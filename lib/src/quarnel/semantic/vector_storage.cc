/*
 * Keeps the page vectors of a crawl database in a list in memory and ranks them against a query by
 * scoring the whole list, with no index. Loading fills the list from the table; an add writes the
 * table first and changes the list only once that write has succeeded. Both the list and its lock
 * sit in one shared block, and readers get copies, so what they receive stays valid after the lock
 * is released.
 */
#include "quarnel/semantic/vector_storage.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "quarnel/storage/statements_page_vectors.h"

namespace tarvelin::semantic {

// A shared_mutex can be neither copied nor moved, so it lives behind the shared_ptr while the
// store itself is passed by value. `records` is read or changed only with `mutex` held.
struct VectorStorage::Shared {
  mutable std::shared_mutex mutex;
  std::vector<storage::PageVectorRecord> records;
};

VectorStorage::VectorStorage(storage::CrawlDatabase database)
    : database_(std::move(database)), shared_(std::make_shared<Shared>()) {}

storage::DbResult<VectorStorage> VectorStorage::open(std::string_view db_path) {
  auto database = storage::open_crawl_database(db_path);
  if (!database) return std::move(database).error();
  return load_all(std::move(database).value());
}

storage::DbResult<VectorStorage> VectorStorage::load_all(storage::CrawlDatabase database) {
  VectorStorage store(std::move(database));
  auto rows = storage::get_all_page_vectors(store.database_);
  if (!rows) return std::move(rows).error();
  {
    std::unique_lock lock(store.shared_->mutex);
    store.shared_->records = std::move(rows).value();
  }
  return store;
}

storage::DbStatus VectorStorage::add_page(std::string_view url, std::string_view title,
                                          std::vector<float> vector,
                                          const storage::NgramCounts& ngrams_2,
                                          const storage::NgramCounts& ngrams_3,
                                          std::int64_t word_count, std::string_view session_id) {
  storage::PageVectorRecord record =
      storage::PageVectorRecord::create(std::string(url), std::string(title), std::move(vector),
                                        word_count, ngrams_2, ngrams_3, std::string(session_id));
  // The write runs before the lock is taken, so queries go on while the database works.
  if (auto inserted = storage::insert_page_vector(database_, record); !inserted) {
    return std::move(inserted).error();
  }
  // The row of the URL was replaced in the table, so the list keeps one record per URL too.
  std::unique_lock lock(shared_->mutex);
  std::erase_if(shared_->records,
                [&](const storage::PageVectorRecord& held) { return held.url == record.url; });
  // `record` is emptied by this move, so the comparison with its URL has to come first.
  shared_->records.push_back(std::move(record));
  return {};
}

float cosine_similarity(std::span<const float> a, std::span<const float> b,
                        float min_squared_norm) {
  // Equal lengths also keep `b[i]` in bounds below.
  if (a.size() != b.size() || a.empty()) return 0;
  float dot = 0;
  float norm_a = 0;
  float norm_b = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    dot += a[i] * b[i];
    norm_a += a[i] * a[i];
    norm_b += b[i] * b[i];
  }
  // The negated form also catches a NaN norm, since every comparison with NaN is false.
  if (!(norm_a > min_squared_norm) || !(norm_b > min_squared_norm)) return 0;
  // For (3, 4) and (4, 3) this is 24 / (5 * 5) = 0.96. Taking the roots separately keeps the
  // divisor in range: norms of 1e20 each would multiply to 1e40, beyond a float, while their roots
  // give 1e20.
  const float score = dot / (std::sqrt(norm_a) * std::sqrt(norm_b));
  // Sums that overflow give inf / inf; a NaN would also break the ordering of the ranking.
  return std::isnan(score) ? 0 : score;
}

std::vector<SimilarPage> VectorStorage::find_similar(std::span<const float> query,
                                                     std::size_t limit) const {
  std::shared_lock lock(shared_->mutex);
  const std::vector<storage::PageVectorRecord>& records = shared_->records;

  std::vector<std::pair<std::size_t, float>> scored;
  scored.reserve(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    scored.emplace_back(i, cosine_similarity(query, records[i].vector));
  }
  // Positions are sorted instead of records, so no text or vector is moved. Scores 0.5, 0.9, 0.5
  // at positions 0, 1, 2 come out as 1, 0, 2. A negative score ranks below the 0 of a record whose
  // length does not match.
  std::stable_sort(scored.begin(), scored.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });

  std::vector<SimilarPage> answers;
  answers.reserve(std::min(limit, scored.size()));
  for (const auto& [position, score] : scored) {
    // Tested before the push, so a limit of 0 gives an empty answer.
    if (answers.size() == limit) break;
    const storage::PageVectorRecord& record = records[position];
    answers.push_back({record.url, record.title, record.word_count, score});
  }
  return answers;
}

std::vector<storage::PageVectorRecord> VectorStorage::records() const {
  std::shared_lock lock(shared_->mutex);
  return shared_->records;
}

}  // namespace tarvelin::semantic
