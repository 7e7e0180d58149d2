// Reading ease of a text by the Flesch formula, as the content checks judge it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tarvelin {

// Syllables of one word of ASCII letters: its groups of vowels (a, e, i, o, u, y, any case),
// one less when it ends with 'e', and at least 1.
std::uint64_t count_syllables(std::string_view word) noexcept;

// 206.835 - 1.015 x (words / sentences) - 84.6 x (syllables / words); 0 for a text without
// words or without sentences. Words are runs of ASCII letters between non-word characters,
// sentences those of SentenceScanner.
double reading_ease(std::string_view text);

// What the reading ease of a text is computed from; all 0 for text that is not valid UTF-8.
struct ReadingTotals {
  std::size_t sentences = 0;
  std::uint64_t words = 0;
  std::uint64_t syllables = 0;
};

// Adds the words of valid UTF-8 text (those of the page's word counts) and their syllables.
void add_words_and_syllables(std::string_view text, ReadingTotals& totals);

// The reading ease of a text with these totals.
double reading_ease(const ReadingTotals& totals);

}  // namespace tarvelin
