#include "quarnel/output/generators/topic_clusters.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace tarvelin::output {
namespace {

// Every vector scaled to unit length, one after another in one buffer. The norm is summed in
// double, so large components neither overflow nor lose the small ones.
class UnitVectors {
 public:
  explicit UnitVectors(std::span<const storage::PageVectorRecord> records) {
    offsets_.reserve(records.size() + 1);
    std::size_t total = 0;
    for (const auto& record : records) {
      offsets_.push_back(total);
      total += record.vector.size();
    }
    offsets_.push_back(total);
    values_.assign(total, 0.0f);
    zero_.assign(records.size(), true);
    for (std::size_t i = 0; i < records.size(); ++i) {
      const std::vector<float>& vector = records[i].vector;
      double sum = 0;
      for (const float value : vector) sum += static_cast<double>(value) * value;
      const double norm = std::sqrt(sum);
      if (!(norm > 0) || !std::isfinite(norm)) continue;
      zero_[i] = false;
      float* out = values_.data() + offsets_[i];
      for (std::size_t k = 0; k < vector.size(); ++k) {
        out[k] = static_cast<float>(vector[k] / norm);
      }
    }
  }

  std::span<const float> operator[](std::size_t i) const {
    return {values_.data() + offsets_[i], offsets_[i + 1] - offsets_[i]};
  }
  bool zero(std::size_t i) const { return zero_[i]; }

 private:
  std::vector<std::size_t> offsets_;
  std::vector<float> values_;
  std::vector<bool> zero_;
};

// The inner loop of the n*n comparison; the file is built with OpenMP's simd directives, so
// the sum is vectorised across lanes.
float dot(const float* a, const float* b, std::size_t size) {
  float sum = 0;
#pragma omp simd reduction(+ : sum)
  for (std::size_t k = 0; k < size; ++k) sum += a[k] * b[k];
  return sum;
}

struct Scored {
  std::size_t record;
  float similarity;
};

// The records most similar to record `r` that may link: above the threshold, best first, ties
// in list order, cut to the search limit (which counts the record itself and its URL's other
// records). Records at or below the threshold never outrank one above it, so leaving them out
// before the cut changes nothing.
void similar_records(const UnitVectors& units, std::size_t r, std::size_t count,
                     std::vector<Scored>& out) {
  out.clear();
  if (units.zero(r)) return;
  const std::span<const float> query = units[r];
  for (std::size_t j = 0; j < count; ++j) {
    const std::span<const float> other = units[j];
    if (other.size() != query.size() || units.zero(j)) continue;
    const float similarity = dot(query.data(), other.data(), query.size());
    if (similarity > kTopicSimilarityThreshold) out.push_back({j, similarity});
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const Scored& a, const Scored& b) { return a.similarity > b.similarity; });
  if (out.size() > kTopicSearchLimit) out.resize(kTopicSearchLimit);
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

  TopicClusters clusters;
  const UnitVectors units(records);
  std::unordered_set<std::pair<std::size_t, std::size_t>, PairHash> linked;
  std::vector<std::vector<std::size_t>> neighbours(count);
  std::vector<Scored> similar;
  for (std::size_t r = 0; r < count; ++r) {
    similar_records(units, r, count, similar);
    const std::size_t from = url_of[r];
    for (const Scored& found : similar) {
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
