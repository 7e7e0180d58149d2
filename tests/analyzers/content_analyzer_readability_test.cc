/*
 * Holds reading_ease, SentenceScanner and count_sentences to reference versions run on one shared
 * list of texts. The reference splits sentences with plain string searches, then scores them with
 * the words a regex finds. It borrows count_syllables, so the syllable rules themselves are not
 * checked here. No expected values are written out: a test fails when the two ways of reading a
 * text differ.
 */
#include "quarnel/analyzers/content_analyzer_readability.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/regex.h"
#include "quarnel/analyzers/content_analyzer_sentences.h"

namespace tarvelin {
namespace {

// The sentences as first found: by searching for the marks.
std::vector<std::string_view> reference_sentences(std::string_view text) {
  constexpr std::string_view kMarks = ".!?";
  std::vector<std::string_view> sentences;
  for (std::size_t start = text.find_first_not_of(kMarks); start != std::string_view::npos;) {
    const std::size_t mark = text.find_first_of(kMarks, start);
    // A tail without a closing mark is no sentence, so "Two!! Three?! tail" ends with " Three?".
    if (mark == std::string_view::npos) break;
    sentences.push_back(text.substr(start, mark + 1 - start));
    // Skips the rest of a run of marks: after "Wait." in "Wait... what?!" the next sentence starts
    // at the blank before "what". Past the end this gives npos, which ends the loop.
    start = text.find_first_not_of(kMarks, mark + 1);
  }
  return sentences;
}

// The score as first written: the pattern's word walk over the whole text and the sentences
// above. The scanners that replace both must agree to the bit.
double reference_reading_ease(std::string_view text) {
  const std::size_t sentences = reference_sentences(text).size();
  if (sentences == 0) return 0.0;
  static const base::Regex& word = base::Regex::builtin(R"(\b[a-zA-Z]+\b)");
  std::uint64_t words = 0;
  std::uint64_t syllables = 0;
  for (const base::Match& match : word.find_all(text)) {
    ++words;
    syllables += count_syllables(match.text);
  }
  // A text such as "42." has a sentence but no word; returning here avoids dividing by zero.
  if (words == 0) return 0.0;
  const double word_count = static_cast<double>(words);
  return 206.835 - 1.015 * (word_count / static_cast<double>(sentences)) -
         84.6 * (static_cast<double>(syllables) / word_count);
}

const std::vector<std::string> kTexts = {
    "",
    "no sentence mark",
    "The cat sat.",
    "Beautiful cat. The dog! Where is it?",
    "...!?",
    "Wait... what?! Yes.",
    ".Leading marks. One. Two!! Three?! tail",
    "Version 1.2.3 is out. See www.example.org for the notes.",
    "Caf\xC3\xA9 au lait is r\xC3\xA9"
    "freshing. Na\xC3\xAFve area queue rhythm!",
    "\xD0\xB4\xD0\xB0 mixed\xD0\xB4 words here. \xE6\x97\xA5\xE6\x9C\xAC"
    "abc ok.",
    "x_y abc123 don't e-mail. Some\xC2\xA0more\xE2\x80\x94words? Yearly make be the",
    "Invalid \xFF bytes. Still text.",
};

TEST(ReadingEaseTest, AgreesWithThePatternWalk) {
  for (const std::string& text : kTexts) {
    EXPECT_EQ(reading_ease(text), reference_reading_ease(text)) << text;
  }
}

TEST(SentenceScannerTest, AgreesWithTheMarkSearch) {
  for (const std::string& text : kTexts) {
    std::vector<std::string_view> sentences;
    SentenceScanner scanner(text);
    while (const std::optional<std::string_view> sentence = scanner.next()) {
      sentences.push_back(*sentence);
    }
    EXPECT_EQ(sentences, reference_sentences(text)) << text;
    // count_sentences is a separate entry point and must give the number the scanner yields.
    EXPECT_EQ(count_sentences(text), sentences.size()) << text;
  }
}

}  // namespace
}  // namespace tarvelin
