#include "quarnel/output/generators/topic_clusters.h"

#include <cblas.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace tarvelin::output {
namespace {

// Rows of query vectors scored against all vectors of their length per matrix product: a
// block of 256 scores against 5,000 vectors is 5 MB.
constexpr std::size_t kBlockRows = 256;

struct Scored {
  std::size_t record;
  float similarity;
};

// Matrix products run on the caller's thread: the crawl's workers already fill the cores, and
// a report is one task among them.
void use_one_blas_thread() {
  static std::once_flag once;
  std::call_once(once, [] { openblas_set_num_threads(1); });
}

// The records of one vector length, scaled to unit length, one row each. The norm is summed in
// double, so large components neither overflow nor drown the small ones. Zero and empty
// vectors (which score 0 with everything) are left out.
struct UnitMatrix {
  std::size_t width = 0;
  std::vector<std::size_t> records;  // in list order
  std::vector<float> rows;
};

std::vector<UnitMatrix> unit_matrices(std::span<const storage::PageVectorRecord> records) {
  std::map<std::size_t, UnitMatrix> by_width;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::vector<float>& vector = records[i].vector;
    double sum = 0;
    for (const float value : vector) sum += static_cast<double>(value) * value;
    const double norm = std::sqrt(sum);
    if (vector.empty() || !(norm > 0) || !std::isfinite(norm)) continue;
    UnitMatrix& matrix = by_width[vector.size()];
    matrix.width = vector.size();
    matrix.records.push_back(i);
    for (const float value : vector) matrix.rows.push_back(static_cast<float>(value / norm));
  }
  std::vector<UnitMatrix> out;
  for (auto& [width, matrix] : by_width) out.push_back(std::move(matrix));
  return out;
}

// For each record of `matrix`, the records that may link to it: above the threshold, best
// first, ties in list order, cut to the search limit (which counts the record itself and its
// URL's other records). Records at or below the threshold never outrank one above it, so
// leaving them out before the cut changes nothing.
void find_similar_records(const UnitMatrix& matrix, std::vector<std::vector<Scored>>& similar) {
  const std::size_t count = matrix.records.size();
  const int width = static_cast<int>(matrix.width);
  std::vector<float> scores(std::min(kBlockRows, count) * count);
  for (std::size_t first = 0; first < count; first += kBlockRows) {
    const std::size_t rows = std::min(kBlockRows, count - first);
    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, static_cast<int>(rows),
                static_cast<int>(count), width, 1.0f, matrix.rows.data() + first * matrix.width,
                width, matrix.rows.data(), width, 0.0f, scores.data(), static_cast<int>(count));
    for (std::size_t row = 0; row < rows; ++row) {
      std::vector<Scored>& found = similar[matrix.records[first + row]];
      const float* score = scores.data() + row * count;
      for (std::size_t j = 0; j < count; ++j) {
        if (score[j] > kTopicSimilarityThreshold) found.push_back({matrix.records[j], score[j]});
      }
      std::stable_sort(found.begin(), found.end(), [](const Scored& a, const Scored& b) {
        return a.similarity > b.similarity;
      });
      if (found.size() > kTopicSearchLimit) found.resize(kTopicSearchLimit);
    }
  }
}

struct PairHash {
  std::size_t operator()(const std::pair<std::size_t, std::size_t>& pair) const noexcept {
    return std::hash<std::size_t>()(pair.first) * 1000003u ^ std::hash<std::size_t>()(pair.second);
  }
};

}  // namespace

TopicClusters find_topic_clusters(std::span<const storage::PageVectorRecord> records) {
  const std::size_t count = records.size();
  // Each URL stands for the first record that carries it.
  std::vector<std::size_t> url_of(count);
  {
    std::unordered_map<std::string_view, std::size_t> first;
    for (std::size_t i = 0; i < count; ++i) {
      url_of[i] = first.try_emplace(records[i].url, i).first->second;
    }
  }

  use_one_blas_thread();
  std::vector<std::vector<Scored>> similar(count);
  for (const UnitMatrix& matrix : unit_matrices(records)) find_similar_records(matrix, similar);

  TopicClusters clusters;
  std::unordered_set<std::pair<std::size_t, std::size_t>, PairHash> linked;
  std::vector<std::vector<std::size_t>> neighbours(count);
  for (std::size_t r = 0; r < count; ++r) {
    const std::size_t from = url_of[r];
    for (const Scored& found : similar[r]) {
      const std::size_t to = url_of[found.record];
      if (to == from) continue;
      if (linked.insert(std::minmax(from, to)).second) {
        clusters.links.push_back({r, found.record, found.similarity});
      }
      neighbours[from].push_back(to);
      neighbours[to].push_back(from);
    }
  }

  std::vector<bool> visited(count, false);
  std::vector<std::size_t> stack;
  std::uint64_t group = 0;
  for (std::size_t r = 0; r < count; ++r) {
    if (visited[url_of[r]]) continue;
    ++group;
    stack.assign(1, url_of[r]);
    while (!stack.empty()) {
      const std::size_t url = stack.back();
      stack.pop_back();
      if (visited[url]) continue;
      visited[url] = true;
      clusters.nodes.push_back({url, group});
      for (const std::size_t next : neighbours[url]) {
        if (!visited[next]) stack.push_back(next);
      }
    }
  }
  return clusters;
}

}  // namespace tarvelin::output
