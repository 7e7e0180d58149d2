#include "quarnel/keywords/keyword_signals.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/html/document.h"
#include "quarnel/keywords/keyword_analyzer.h"

namespace tarvelin::keywords {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

KeywordSignals page_keywords(const std::string& html) {
  TextProcessor processor;
  return analyze_page_keywords(processor, base::html::Document::parse(html));
}

// The value held for `text`, or 0 when there is none.
template <typename Value>
Value value_of(const base::TextMap<Value>& map, std::string_view text) {
  const Value* value = map.find(text);
  return value ? *value : Value{};
}

KeywordSignals ngrams_of(const std::string& text) {
  TextProcessor processor;
  return extract_ngrams(processor, text);
}

TEST(ExtractNgrams, EmptyTextGivesEmptyMaps) { EXPECT_EQ(ngrams_of(""), KeywordSignals{}); }

TEST(ExtractNgrams, CountsRunsOfOneToThreeWords) {
  const KeywordSignals record = ngrams_of("Garden tools, garden TOOLS and rakes.");
  EXPECT_THAT(record.ngrams_1,
              ElementsAre(Pair("garden", 2u), Pair("rakes", 1u), Pair("tools", 2u)));
  EXPECT_THAT(record.ngrams_2, ElementsAre(Pair("garden tools", 2u), Pair("tools garden", 1u),
                                           Pair("tools rakes", 1u)));
  EXPECT_THAT(record.ngrams_3,
              ElementsAre(Pair("garden tools garden", 1u), Pair("garden tools rakes", 1u),
                          Pair("tools garden tools", 1u)));
  EXPECT_THAT(record.heading_counts, IsEmpty());
  EXPECT_THAT(record.early_position_weight, IsEmpty());
}

TEST(ExtractNgrams, RunsOfOneRepeatedWordAreLeftOut) {
  const KeywordSignals same = ngrams_of("data data data");
  EXPECT_THAT(same.ngrams_1, ElementsAre(Pair("data", 3u)));
  EXPECT_THAT(same.ngrams_2, IsEmpty());
  EXPECT_THAT(same.ngrams_3, IsEmpty());
  // A run counts as soon as one word differs from the first.
  const KeywordSignals mixed = ngrams_of("data data rows data");
  EXPECT_THAT(mixed.ngrams_2, ElementsAre(Pair("data rows", 1u), Pair("rows data", 1u)));
  EXPECT_THAT(mixed.ngrams_3, ElementsAre(Pair("data data rows", 1u), Pair("data rows data", 1u)));
}

TEST(ExtractNgrams, TwoWordsGiveNoTriples) {
  const KeywordSignals record = ngrams_of("garden tools");
  EXPECT_EQ(record.ngrams_2.size(), 1u);
  EXPECT_THAT(record.ngrams_3, IsEmpty());
}

// The n-gram maps that plain counting into ordered maps gives for `sequence`.
using Counts = std::vector<std::pair<std::string, std::uint32_t>>;
std::vector<Counts> plain_ngram_counts(const std::vector<std::string>& sequence) {
  std::vector<std::map<std::string, std::uint32_t>> counted(3);
  for (std::size_t n = 1; n <= 3; ++n) {
    for (std::size_t i = 0; i + n <= sequence.size(); ++i) {
      bool repeated = n > 1;
      std::string ngram = sequence[i];
      for (std::size_t j = 1; j < n; ++j) {
        repeated = repeated && sequence[i + j] == sequence[i];
        ngram += " " + sequence[i + j];
      }
      if (!repeated) ++counted[n - 1][ngram];
    }
  }
  return {Counts(counted[0].begin(), counted[0].end()),
          Counts(counted[1].begin(), counted[1].end()),
          Counts(counted[2].begin(), counted[2].end())};
}

std::vector<Counts> ngram_counts_of(const KeywordSignals& record) {
  std::vector<Counts> counts;
  for (const NgramCounts* map : {&record.ngrams_1, &record.ngrams_2, &record.ngrams_3}) {
    counts.emplace_back();
    for (const auto& [ngram, count] : *map) counts.back().emplace_back(ngram, count);
  }
  return counts;
}

// Against plain counting: words that are prefixes of one another, and a hyphen (which sorts
// after the blank that joins n-grams), must come out in byte order.
TEST(ExtractNgrams, MatchesPlainCountingInByteOrder) {
  const std::vector<std::string> words = {"abc",     "abcd",         "abc-d", "abd",
                                          "abc_def", "zzz",          "abcde", "caf\xC3\xA9",
                                          "cafe",    "caf\xC3\xA9s", "c-abc"};
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    std::vector<std::string> sequence;
    std::string text;
    for (std::size_t n = random() % 60; n > 0; --n) {
      sequence.push_back(words[random() % (round % 2 == 0 ? 3 : words.size())]);
      text += sequence.back() + " ";
    }
    EXPECT_EQ(ngram_counts_of(ngrams_of(text)), plain_ngram_counts(sequence)) << "text: " << text;
  }
}

// Distinct words "xqa", "xqb", ... "xqaa", ...: long enough, and none is a stop word.
std::string generated_word(std::size_t index) {
  std::string word = "xq";
  do {
    word.push_back(static_cast<char>('a' + index % 26));
    index /= 26;
  } while (index > 0);
  return word;
}

// Long texts over a large vocabulary: many runs, whose counting sorts by digits, and words
// whose ranks take many bits.
TEST(ExtractNgrams, MatchesPlainCountingOnLongTexts) {
  std::mt19937 random(11);
  for (const std::size_t vocabulary : {300u, 3000u, 20000u}) {
    std::vector<std::string> sequence;
    std::string text;
    for (std::size_t n = 0; n < 6000; ++n) {
      // Now and then a word repeats, so some runs repeat one word.
      sequence.push_back(random() % 8 == 0 && !sequence.empty()
                             ? sequence.back()
                             : generated_word(random() % vocabulary));
      text += sequence.back() + " ";
    }
    EXPECT_EQ(ngram_counts_of(ngrams_of(text)), plain_ngram_counts(sequence))
        << "vocabulary " << vocabulary;
  }
}

TEST(AnalyzePageKeywords, PageWithoutHeadingsCountsTheBody) {
  const KeywordSignals record = page_keywords("<body><p>Garden tools for every garden</p></body>");
  EXPECT_THAT(record.heading_counts, IsEmpty());
  EXPECT_THAT(record.ngrams_1,
              ElementsAre(Pair("every", 1u), Pair("garden", 2u), Pair("tools", 1u)));
}

TEST(AnalyzePageKeywords, HeadingsComeLevelByLevelThenTheBody) {
  const KeywordSignals record = page_keywords(
      "<body><h2>second level</h2><h1>Main title</h1><p>body words</p><h1>final title</h1>"
      "</body>");
  // h1 words in document order, then h2, then the whole body, which repeats the headings.
  EXPECT_EQ(value_of(record.ngrams_2, "title final"), 1u);
  EXPECT_EQ(value_of(record.ngrams_2, "title second"), 1u);  // from the h1 words into the h2 words
  EXPECT_EQ(value_of(record.ngrams_2, "level second"), 1u);  // from the h2 words into the body
  EXPECT_EQ(value_of(record.ngrams_2, "second level"), 2u);
  EXPECT_EQ(value_of(record.ngrams_1, "title"), 4u);
  EXPECT_THAT(record.heading_counts,
              ElementsAre(Pair("final", 1u), Pair("level", 1u), Pair("main", 1u),
                          Pair("second", 1u), Pair("title", 2u)));
}

TEST(AnalyzePageKeywords, HeadingCountsEveryOccurrence) {
  const KeywordSignals record =
      page_keywords("<h1>rakes and rakes</h1><h3>More rakes</h3><p>rakes</p>");
  EXPECT_EQ(value_of(record.heading_counts, "rakes"), 3u);
  EXPECT_EQ(record.heading_counts.find("more"), nullptr);  // a stop word
}

TEST(AnalyzePageKeywords, NestedHeadingsCountForEach) {
  const KeywordSignals record = page_keywords("<h1>outer <span><h2>inner</h2></span></h1>");
  EXPECT_THAT(record.heading_counts, ElementsAre(Pair("inner", 2u), Pair("outer", 1u)));
}

TEST(AnalyzePageKeywords, EarlyPositionWeightFallsFromTheFirstBodyWord) {
  const KeywordSignals record =
      page_keywords("<h1>ignored heading</h1><p>alpha beta gamma delta epsilon alpha</p>");
  // The body holds the heading's two words: eight words in all.
  const WordWeights& weights = record.early_position_weight;
  EXPECT_DOUBLE_EQ(value_of(weights, "ignored"), 1.0);
  EXPECT_DOUBLE_EQ(value_of(weights, "alpha"), 1.0 - 0.9 * 2 / 8);  // its first occurrence
  EXPECT_DOUBLE_EQ(value_of(weights, "epsilon"), 1.0 - 0.9 * 6 / 8);
  EXPECT_EQ(weights.size(), 7u);
  EXPECT_DOUBLE_EQ(value_of(page_keywords("<p>alone</p>").early_position_weight, "alone"), 1.0);
}

// Text inside these elements is no visible text, for the body and for headings alike.
class VisibleText : public ::testing::TestWithParam<const char*> {};

TEST_P(VisibleText, HiddenElementAddsNothing) {
  const std::string tag = GetParam();
  const KeywordSignals record =
      page_keywords("<body><h1>shown <" + tag + ">hidden</" + tag + "></h1><p>visible <" + tag +
                    ">secret</" + tag + "></p></body>");
  EXPECT_THAT(record.ngrams_1, ElementsAre(Pair("shown", 2u), Pair("visible", 1u)));
  EXPECT_THAT(record.heading_counts, ElementsAre(Pair("shown", 1u)));
}

INSTANTIATE_TEST_SUITE_P(SkipList, VisibleText,
                         ::testing::Values("script", "style", "code", "pre", "noscript", "template",
                                           "svg", "iframe"));

TEST(AnalyzePageKeywords, HeadingInsideHiddenElementCountsAsAHeadingOnly) {
  const KeywordSignals record =
      page_keywords("<body><noscript><h2>fallback notice</h2></noscript><p>content</p></body>");
  EXPECT_THAT(record.heading_counts, ElementsAre(Pair("fallback", 1u), Pair("notice", 1u)));
  EXPECT_EQ(record.early_position_weight.find("fallback"), nullptr);
  EXPECT_EQ(value_of(record.ngrams_2, "notice content"), 1u);
}

TEST(AnalyzePageKeywords, InlineMarkupSeparatesWords) {
  const KeywordSignals record = page_keywords("<h1>key<b>word</b>ing</h1>");
  EXPECT_THAT(record.heading_counts,
              ElementsAre(Pair("ing", 1u), Pair("key", 1u), Pair("word", 1u)));
}

}  // namespace
}  // namespace tarvelin::keywords
