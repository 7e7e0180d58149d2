#include "quarnel/analyzers/content_analyzer_readability.h"

#include <optional>

#include "base/utf8.h"
#include "quarnel/analyzers/content_analyzer_sentences.h"
#include "quarnel/page/text_extraction_words.h"

namespace tarvelin {
namespace {

bool is_vowel(char c) noexcept {
  switch (c | 0x20) {  // ASCII letters only, so setting the case bit lower-cases
    case 'a':
    case 'e':
    case 'i':
    case 'o':
    case 'u':
    case 'y':
      return true;
    default:
      return false;
  }
}

}  // namespace

void add_words_and_syllables(std::string_view text, ReadingTotals& totals) {
  WordScanner words(text);
  while (const std::optional<std::string_view> word = words.next()) {
    ++totals.words;
    totals.syllables += count_syllables(*word);
  }
}

std::uint64_t count_syllables(std::string_view word) noexcept {
  std::uint64_t groups = 0;
  bool in_group = false;
  for (const char c : word) {
    const bool vowel = is_vowel(c);
    if (vowel && !in_group) ++groups;
    in_group = vowel;
  }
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
  if (totals.sentences == 0 || totals.words == 0) return 0.0;
  const double words = static_cast<double>(totals.words);
  return 206.835 - 1.015 * (words / static_cast<double>(totals.sentences)) -
         84.6 * (static_cast<double>(totals.syllables) / words);
}

}  // namespace tarvelin
