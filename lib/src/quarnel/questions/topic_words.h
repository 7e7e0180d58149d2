// The words of a question's topic, prepared once per answer for the lexical share of every page:
// a topic of a megabyte scored against ten thousand pages must not be split, singularised and
// searched for word by word on each of them, which cost pages times topic words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tarvelin::questions {

class TopicWords {
 public:
  explicit TopicWords(std::string_view topic);

  // 1 when the topic, or its singular words joined by single blanks, appears in `text`; else
  // the share of its non-empty singular words (repeats counted) that appear in `text`; 0 for a
  // topic without such words. One pass over `text`, whatever the number of words.
  float share(std::string_view text) const;

  const std::string& topic() const noexcept { return topic_; }
  // The topic trimmed and lower-cased: the key of its embedding.
  const std::string& key() const noexcept { return key_; }

 private:
  // A node of the automaton that finds every distinct word in one pass (Aho-Corasick).
  struct Node {
    std::int32_t parent = 0;
    unsigned char byte = 0;
    std::size_t depth = 0;
    std::int32_t fail = 0;
    std::int32_t word = -1;    // the distinct word that ends here
    std::int32_t output = -1;  // the nearest node along the fail links where a word ends
  };

  std::optional<std::int32_t> child(std::int32_t node, unsigned char byte) const;
  void add_word(std::string_view word);
  void link_nodes();

  std::string topic_;
  std::string phrase_;
  std::string key_;
  std::size_t total_ = 0;
  std::vector<std::size_t> repeats_;  // by distinct word
  std::vector<Node> nodes_;
  std::unordered_map<std::uint64_t, std::int32_t> children_;  // (node << 8 | byte) -> child
};

}  // namespace tarvelin::questions
