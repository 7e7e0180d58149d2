/*
 * Counts a text's n-grams over word ids from a vocabulary that lives for one call.
 */
#include "quarnel/keywords/keyword_signals.h"

#include <vector>

#include "quarnel/keywords/vocabulary.h"

namespace tarvelin::keywords {

KeywordSignals extract_ngrams(TextProcessor& processor, std::string_view text) {
  Vocabulary vocabulary;
  std::vector<std::uint32_t> words;
  processor.for_each_token(
      text, [&](std::string_view word) { words.push_back(vocabulary.intern(word)); });
  KeywordSignals record;
  // order() ranks only the words interned so far, so it must follow the token pass.
  count_ngrams(vocabulary, vocabulary.order(), words, record);
  return record;
}

}  // namespace tarvelin::keywords
