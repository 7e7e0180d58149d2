/*
 * Checks that the word walk yields exactly the matches of the regular expression for ASCII words
 * between word boundaries. Two helpers collect the words of a text, one through the walk and one
 * through the pattern, and the test compares their number, positions and lengths. The collected
 * views point into the text passed in, so that text must outlive them.
 */
#include "quarnel/extraction/text_extraction_words.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/regex.h"
#include "base/utf8.h"

namespace tarvelin {
namespace {

// The text must be well-formed UTF-8, as all the samples below are; ill-formed input is not part
// of this comparison.
std::vector<std::string_view> visited_words(std::string_view text) {
  std::vector<std::string_view> words;
  for_each_word(base::Utf8View::trusted(text),
                [&](std::string_view word) { words.push_back(word); });
  return words;
}

// The pattern's own walk over the whole text: what the word walk replaces.
std::vector<std::string_view> pattern_words(std::string_view text) {
  static const base::Regex& word = base::Regex::builtin(R"(\b[a-zA-Z]+\b)");
  std::vector<std::string_view> words;
  for (const base::Match& match : word.find_all(text)) words.push_back(match.text);
  return words;
}

// The same words at the same places: each view must point into the text where the pattern's
// match does, not merely spell the same.
TEST(WordWalkTest, YieldsThePatternsMatchesInPlace) {
  // Many samples put ASCII letters right beside other characters, where a boundary cannot be
  // judged from ASCII alone. In the one starting "a\xC2\xA0", no-break and em spaces separate
  // words, yet "b1" and "cd_" are none, leaving a, ef and gh. Literals are split where a following
  // letter or digit would be read as part of the hex escape.
  const std::vector<std::string> texts = {
      "",
      "   ",
      "one",
      "one two  three.",
      "don't e-mail abc123 x_y 42 _a a_ __ 9z z9",
      "caf\xC3\xA9 na\xC3\xAFve \xC3\x9C"
      "ber plain",
      "\xC3\xA9t\xC3\xA9 \xC3\xA9tat tat\xC3\xA9 a\xC3\xA9"
      "b",
      "\xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x80\x94"
      "dash\xE2\x80\x94 word",
      "a\xCC\x81 e\xE2\x80\x8D"
      "f x\xC2\xA0y",
      "\xD0\xB4\xD0\xB0 mixed\xD0\xB4 \xD0\xB4mixed ok \xD0\xB4 ab \xD0\xB4",
      "\xEF\xBC\xA1"
      "full width\xEF\xBC\x8C comma",
      "end\xE2\x80\xA8line\xE3\x80\x80ideographic",
      "\xE6\x97\xA5\xE6\x9C\xAC"
      "abc\xE6\x97\xA5 \xF0\x9F\x98\x80smile\xF0\x9F\x98\x80 ok",
      "\xD9\xA3"
      "abc \xC2\xB2x x\xC2\xB2 \xE2\x85\xA0V",
      "tab\tnew\nline\rfeed\fend",
      "only\xC3\xA9",
      "a\xC2\xA0"
      "b1\xC2\xA0"
      "cd_\xE2\x80\x83"
      "ef\xC2\xA0\xC2\xA0"
      "gh",
      "\xC2\xA0"
      "lead trail\xC2\xA0 \xE2\x80\xA8\xC2\xA0",
      "x\xC2\xA0\xC3\xA9y z\xC2\xA0\xE2\x80\x94"
      "w v\xE3\x80\x80"
      "9\xC2\x85"
      "u",
  };
  for (const std::string& text : texts) {
    const std::vector<std::string_view> expected = pattern_words(text);
    const std::vector<std::string_view> actual = visited_words(text);
    // Must stop the test on a mismatch, because the loop reads both lists up to the expected size.
    ASSERT_EQ(actual.size(), expected.size()) << text;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      // For `const char*` this compares addresses, not characters, which is what catches an equal
      // word taken from the wrong place.
      EXPECT_EQ(actual[i].data(), expected[i].data()) << text << " word " << i;
      EXPECT_EQ(actual[i].size(), expected[i].size()) << text << " word " << i;
    }
  }
}

}  // namespace
}  // namespace tarvelin
