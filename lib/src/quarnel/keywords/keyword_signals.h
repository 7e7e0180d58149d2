// A page's keyword signals: which words and word sequences it uses and how prominently.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/text_map.h"
#include "quarnel/keywords/text_processor.h"

namespace tarvelin::keywords {

// N-gram text (words joined by one space) to the number of times it occurs. Ordered, so every
// text written from it lists the n-grams in one order.
using NgramCounts = base::TextMap<std::uint32_t>;
using WordWeights = base::TextMap<double>;

struct KeywordSignals {
  NgramCounts ngrams_1;
  NgramCounts ngrams_2;
  NgramCounts ngrams_3;
  // How often each word occurs in the page's h1 to h6 headings, all levels together.
  NgramCounts heading_counts;
  // The weight of each body word's first occurrence: 1 - 0.9 * index / words, so from 1.0
  // for the first word down to just above 0.1.
  WordWeights early_position_weight;

  friend bool operator==(const KeywordSignals&, const KeywordSignals&) = default;
};

// The n-grams of `text`'s kept words (the three n-gram maps only; the two signal maps stay
// empty). A run of n words that repeats one word n times is not counted for n of 2 or more.
KeywordSignals extract_ngrams(TextProcessor& processor, std::string_view text);

}  // namespace tarvelin::keywords
