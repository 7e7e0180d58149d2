/*
 * Splits a topic into singular words, builds a trie with fail links from the distinct ones, and
 * scores texts by how many of those words they contain. The constructor does all the building:
 * words go into the trie one by one, and the links are set once the last is in. After that share()
 * only reads, walking the automaton over the text and weighing the words found by their repeats.
 */
#include "quarnel/questions/topic_words.h"

#include <algorithm>

#include "base/contains.h"
#include "base/unicode.h"
#include "quarnel/questions/topic_match.h"

namespace tarvelin::questions {
namespace {

// Node and byte share one key, the byte in the low 8 bits: node 3 with 'a' (97) gives 3 * 256 + 97
// = 865.
std::uint64_t edge_key(std::int32_t node, unsigned char byte) {
  return (static_cast<std::uint64_t>(node) << 8) | byte;
}

}  // namespace

TopicWords::TopicWords(std::string_view topic)
    : topic_(topic), key_(base::to_lower(base::trim_white_space(topic))) {
  nodes_.emplace_back();
  std::unordered_map<std::string, std::size_t> distinct;
  bool first = true;
  for (std::string_view piece : base::split_white_space(topic)) {
    const std::string word = singularize(piece);
    if (!first) phrase_ += ' ';
    first = false;
    phrase_ += word;
    if (word.empty()) continue;
    ++total_;
    const auto [it, added] = distinct.try_emplace(word, repeats_.size());
    if (added) {
      // The new slot must exist before add_word runs, which takes the last index of repeats_ as
      // the word's number.
      repeats_.push_back(0);
      add_word(word);
    }
    ++repeats_[it->second];
  }
  link_nodes();
}

std::optional<std::int32_t> TopicWords::child(std::int32_t node, unsigned char byte) const {
  const auto it = children_.find(edge_key(node, byte));
  if (it == children_.end()) return std::nullopt;
  return it->second;
}

void TopicWords::add_word(std::string_view word) {
  std::int32_t node = 0;
  for (const char c : word) {
    const auto byte = static_cast<unsigned char>(c);
    if (const std::optional<std::int32_t> next = child(node, byte)) {
      node = *next;
      continue;
    }
    const auto created = static_cast<std::int32_t>(nodes_.size());
    nodes_.push_back(Node{node, byte, nodes_[node].depth + 1});
    children_.emplace(edge_key(node, byte), created);
    node = created;
  }
  nodes_[node].word = static_cast<std::int32_t>(repeats_.size() - 1);
}

// The fail and output links, node by node in order of depth, so that the links of every
// shallower node are set first.
void TopicWords::link_nodes() {
  std::vector<std::int32_t> by_depth(nodes_.size());
  for (std::size_t i = 0; i < by_depth.size(); ++i) by_depth[i] = static_cast<std::int32_t>(i);
  std::stable_sort(by_depth.begin(), by_depth.end(), [&](std::int32_t a, std::int32_t b) {
    return nodes_[a].depth < nodes_[b].depth;
  });
  for (const std::int32_t id : by_depth) {
    Node& node = nodes_[id];
    // Nodes of depth 1 keep the root as their fail link; the search below would find the node
    // itself as the root's child and link it to itself.
    if (node.depth <= 1) continue;
    std::int32_t state = nodes_[node.parent].fail;
    std::optional<std::int32_t> next = child(state, node.byte);
    while (!next && state != 0) {
      state = nodes_[state].fail;
      next = child(state, node.byte);
    }
    node.fail = next.value_or(0);
    const Node& fail = nodes_[node.fail];
    // With the words "cat" and "at", the node of "cat" fails to that of "at", so its output
    // reports "at" too.
    node.output = fail.word >= 0 ? node.fail : fail.output;
  }
}

float TopicWords::share(std::string_view text) const {
  if (base::contains(text, topic_) || base::contains(text, phrase_)) return 1.0f;
  if (total_ == 0) return 0.0f;
  std::vector<std::int32_t> found;
  std::int32_t state = 0;
  // Bytes are matched as given, without word boundaries: "cat" is found inside "concatenate".
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    std::optional<std::int32_t> next = child(state, byte);
    while (!next && state != 0) {
      state = nodes_[state].fail;
      next = child(state, byte);
    }
    state = next.value_or(0);
    for (std::int32_t at = nodes_[state].word >= 0 ? state : nodes_[state].output; at >= 0;
         at = nodes_[at].output) {
      found.push_back(nodes_[at].word);
    }
  }
  // A word counts once however often the text holds it, then weighs its repeats in the topic: for
  // the words red, red, car, a text with only "red" scores 2 / 3.
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  std::size_t present = 0;
  for (const std::int32_t word : found) present += repeats_[word];
  return static_cast<float>(present) / static_cast<float>(total_);
}

}  // namespace tarvelin::questions
