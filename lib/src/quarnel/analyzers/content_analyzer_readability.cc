/*
 * Scores text from its totals of sentences, words and syllables. A caller passes either a text,
 * which is validated and counted here, or totals it gathered itself with count_syllables; both
 * ways end in the same formula.
 */
#include "quarnel/analyzers/content_analyzer_readability.h"

#include <array>
#include <string_view>

#include "base/utf8.h"
#include "quarnel/analyzers/content_analyzer_sentences.h"
#include "quarnel/extraction/text_extraction_words.h"

namespace tarvelin {
namespace {

// 1 for the vowels a, e, i, o, u and y in either case, looked up instead of compared.
constexpr std::array<unsigned char, 256> kVowels = [] {
  std::array<unsigned char, 256> vowels{};
  for (const char c : std::string_view("aeiouyAEIOUY")) vowels[static_cast<unsigned char>(c)] = 1;
  return vowels;
}();

}  // namespace

void add_words_and_syllables(std::string_view text, ReadingTotals& totals) {
  for_each_word(base::Utf8View::trusted(text), [&](std::string_view word) {
    ++totals.words;
    totals.syllables += count_syllables(word);
  });
}

std::uint64_t count_syllables(std::string_view word) noexcept {
  // A group starts at each vowel that follows no vowel.
  std::uint64_t groups = 0;
  unsigned previous = 0;
  for (const char c : word) {
    const unsigned vowel = kVowels[static_cast<unsigned char>(c)];
    // Adds 1 only when this byte is a vowel and the one before was not, so "ea" in "readable"
    // counts once.
    groups += vowel & ~previous;
    previous = vowel;
  }
  // The final 'e' is itself in a group, so the count cannot wrap below zero: "readable" goes from
  // 3 to 2, "the" from 1 to 0 and is returned as 1.
  if (!word.empty() && (word.back() | 0x20) == 'e') --groups;
  return groups == 0 ? 1 : groups;
}

double reading_ease(std::string_view text) {
  ReadingTotals totals;
  if (base::is_valid_utf8(text)) {
    totals.sentences = count_sentences(text);
    add_words_and_syllables(text, totals);
  }
  return reading_ease(totals);
}

double reading_ease(const ReadingTotals& totals) {
  // Both are divisors below.
  if (totals.sentences == 0 || totals.words == 0) return 0.0;
  const double words = static_cast<double>(totals.words);
  return 206.835 - 1.015 * (words / static_cast<double>(totals.sentences)) -
         84.6 * (static_cast<double>(totals.syllables) / words);
}

}  // namespace tarvelin
