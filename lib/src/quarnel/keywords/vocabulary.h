// The distinct words of a text, each numbered once, so that n-grams are counted as tuples of
// numbers and their texts are built once per distinct n-gram rather than once per occurrence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/keywords/keyword_signals.h"

namespace tarvelin::keywords {

class Vocabulary {
 public:
  // The word's number: the count of distinct words before its first appearance.
  std::uint32_t intern(std::string_view word);

  std::string_view word(std::uint32_t id) const noexcept {
    const Entry& entry = entries_[id];
    return std::string_view(words_).substr(entry.offset, entry.size);
  }
  std::size_t size() const noexcept { return entries_.size(); }

  // The words in byte order: their numbers in that order, and for each number its place.
  struct Order {
    std::vector<std::uint32_t> ids;
    std::vector<std::uint32_t> ranks;
  };
  Order order() const;

 private:
  struct Entry {
    std::size_t hash;
    std::size_t offset;
    std::size_t size;
  };
  void grow();

  // A slot holds the number + 1 in its low half and the high half of the word's hash above,
  // or 0 when free.
  static constexpr std::uint64_t kIdBits = 0xFFFFFFFFu;
  static std::uint64_t tag_of(std::size_t hash) noexcept {
    return static_cast<std::uint64_t>(hash) & ~kIdBits;
  }

  std::string words_;  // all words, back to back
  std::vector<Entry> entries_;
  std::vector<std::uint64_t> slots_;  // open addressing
};

// Counts the n-grams of `words` (numbers of `vocabulary`, whose order is `order`) for n from 1
// to 3 into the record's three n-gram maps, replacing them.
void count_ngrams(const Vocabulary& vocabulary, const Vocabulary::Order& order,
                  std::span<const std::uint32_t> words, KeywordSignals& record);

}  // namespace tarvelin::keywords
