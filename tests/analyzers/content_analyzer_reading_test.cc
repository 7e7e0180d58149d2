// The content checks read the main text once for its word count, its short sentences and its
// reading ease; these tests hold that reading to separate passes over the same text.
#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <string>
#include <vector>

#include "base/html/document.h"
#include "base/unicode.h"
#include "quarnel/analyzers/content_analyzer.h"
#include "quarnel/analyzers/content_analyzer_main_text.h"
#include "quarnel/analyzers/content_analyzer_readability.h"
#include "quarnel/analyzers/content_analyzer_sentences.h"
#include "quarnel/extraction/text_extraction.h"

namespace tarvelin {
namespace {

// Word count and short sentences as separate passes: the text's words counted once, then each
// checkable sentence's words counted again.
std::vector<WarningOutput> separate_pass_issues(const ContentLimits& limits,
                                                std::string_view main_text) {
  std::vector<WarningOutput> issues;
  const std::uint64_t words = count_words(main_text);
  if (words < limits.min_word_count) {
    issues.push_back(make_warning(
        "content.too_short",
        {{"count", std::to_string(words)}, {"min", std::to_string(limits.min_word_count)}}));
  }
  SentenceScanner sentences(main_text);
  while (const std::optional<std::string_view> sentence = sentences.next()) {
    if (!is_checkable_sentence(*sentence)) continue;
    const std::string_view trimmed = base::trim_white_space(*sentence);
    const std::uint64_t count = count_words(trimmed);
    if (count >= limits.min_sentence_words) continue;
    issues.push_back(make_warning("content.short_sentence",
                                  {{"sentence", trimmed}, {"count", std::to_string(count)}}));
  }
  return issues;
}

const std::vector<std::string> kMainTexts = {
    "",
    "no mark at all here",
    "Short one. Another short one! A longer sentence with enough words here? tail words",
    "...Leading marks. Version 1.2.3 is out. See www. Visit example.com. Go to github.",
    "Caf\xC3\xA9 au lait. Na\xC3\xAFve words \xD0\xB4\xD0\xB0 mixed\xD0\xB4 here. "
    "\xE6\x97\xA5\xE6\x9C\xAC"
    "abc ok!",
    "x_y abc123 42. Two words. don't e-mail? Some\xC2\xA0more\xE2\x80\x94words.",
    "Broken \xFF bytes. Two words. Valid sentence after it! A tail",
    "One. Two. Three. Four five. Six seven eight. Nine ten eleven twelve.",
};

TEST(MainTextReadingTest, WordCountAndShortSentencesAgreeWithSeparatePasses) {
  for (const ContentLimits limits : {ContentLimits{}, ContentLimits{3, 0.3, 3, 150}}) {
    for (const std::string& text : kMainTexts) {
      EXPECT_EQ(check_content_text(limits, text, {}), separate_pass_issues(limits, text)) << text;
    }
  }
}

std::string one_decimal(double value) {
  std::array<char, 400> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                    std::chars_format::fixed, 1);
  return std::string(buffer.data(), result.ptr);
}

// The reading-ease issue of a page is the score of its main text on its own.
TEST(MainTextReadingTest, ReadingEaseAgreesWithTheScoreOfTheMainText) {
  for (const std::string& text : kMainTexts) {
    const std::string html = "<p>" + text + "</p><li>Beautiful area. The cat sat.</li>";
    const base::html::Document document = base::html::Document::parse(html);
    std::vector<WarningOutput> expected;
    const double score = reading_ease(extract_main_text(PageFacts(document)));
    if (score < 60.0) {
      expected.push_back(make_warning("content.low_readability", {{"score", one_decimal(score)}}));
    }
    std::vector<WarningOutput> actual;
    for (const WarningOutput& issue : analyze_content(ContentLimits{}, PageFacts(document))) {
      if (issue.key == "content.low_readability") actual.push_back(issue);
    }
    EXPECT_EQ(actual, expected) << html;
  }
}

}  // namespace
}  // namespace tarvelin
