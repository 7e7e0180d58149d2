// Topic clusters of stored page vectors: pages whose vectors are similar are linked, and each
// connected group of linked pages is one cluster.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "quarnel/storage/page_vector_record.h"

namespace tarvelin::output {

// Indices below are positions in the record list given to find_topic_clusters.
struct TopicLink {
  std::size_t source;  // the record whose search found the pair
  std::size_t target;  // the record found
  float similarity;
};

struct TopicNode {
  std::size_t record;  // the first record of the node's URL
  std::uint64_t group;
};

struct TopicClusters {
  std::vector<TopicNode> nodes;  // cluster by cluster, each in visiting order
  std::vector<TopicLink> links;
};

// Pairs above this cosine similarity are linked; exactly this value is not enough.
inline constexpr float kTopicSimilarityThreshold = 0.35f;
// How many most similar records (the record itself included) each record's search keeps.
inline constexpr std::size_t kTopicSearchLimit = 500;

// For each record in order, the records most similar to it (at most kTopicSearchLimit, by
// cosine similarity descending, ties in list order) that score above the threshold and have
// another URL are its neighbours, and the first record of a pair to find it gives the pair's
// one link. Clusters are the connected groups of URLs, found by depth-first search from each
// unvisited record in list order and numbered from 1; a page without neighbours is a cluster
// of its own. Similarity is the dot product of the vectors scaled to unit length once, so the
// n*n comparisons are blocks of one matrix product; vectors of different lengths, empty
// vectors and zero vectors score 0.
TopicClusters find_topic_clusters(std::span<const storage::PageVectorRecord> records);

}  // namespace tarvelin::output
