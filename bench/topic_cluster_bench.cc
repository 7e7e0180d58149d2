// Topic clusters of 5,000 page vectors of 384 floats (the sentence model's size): every pair
// is compared, so the time grows with the square of the count. The vectors lie around 50
// topics, so each page has about a hundred neighbours above the similarity threshold, as on a
// site of related pages. The baseline compares the same pairs with the vector store's own
// per-pair cosine formula (three sums per pair, in order), which the clusters avoid by scaling
// each vector to unit length once. Times are in seconds.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "quarnel/output/generators/topic_clusters.h"
#include "quarnel/semantic/vector_storage.h"
#include "quarnel/storage/page_vector_record.h"

namespace tarvelin::output {
namespace {

constexpr std::size_t kVectors = 5'000;
constexpr std::size_t kDimensions = 384;
constexpr std::size_t kTopics = 50;

const std::vector<storage::PageVectorRecord>& records() {
  static const std::vector<storage::PageVectorRecord> stored = [] {
    std::mt19937 random(20241215);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    std::vector<std::vector<float>> topics(kTopics, std::vector<float>(kDimensions));
    for (auto& topic : topics) {
      for (float& value : topic) value = normal(random);
    }
    std::vector<storage::PageVectorRecord> out(kVectors);
    for (std::size_t i = 0; i < kVectors; ++i) {
      out[i].url = "https://bench.example/page/" + std::to_string(i);
      out[i].title = "Page " + std::to_string(i);
      out[i].vector.resize(kDimensions);
      const std::vector<float>& topic = topics[i % kTopics];
      for (std::size_t k = 0; k < kDimensions; ++k) {
        out[i].vector[k] = topic[k] + 1.2f * normal(random);
      }
    }
    return out;
  }();
  return stored;
}

void BM_TopicClusters(benchmark::State& state) {
  const auto& input = records();
  std::size_t links = 0;
  for (auto _ : state) {
    const TopicClusters clusters = find_topic_clusters(input);
    links = clusters.links.size();
    benchmark::DoNotOptimize(clusters.nodes.data());
  }
  state.counters["links"] = static_cast<double>(links);
}
BENCHMARK(BM_TopicClusters)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

void BM_PerPairCosineBaseline(benchmark::State& state) {
  const auto& input = records();
  std::size_t similar = 0;
  for (auto _ : state) {
    similar = 0;
    for (const auto& a : input) {
      for (const auto& b : input) {
        similar += semantic::cosine_similarity(a.vector, b.vector) > kTopicSimilarityThreshold;
      }
    }
    benchmark::DoNotOptimize(similar);
  }
  state.counters["similar_pairs"] = static_cast<double>(similar);
}
BENCHMARK(BM_PerPairCosineBaseline)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace tarvelin::output
