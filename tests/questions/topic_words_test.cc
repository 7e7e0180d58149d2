// The lexical share of a topic read in one pass over a page gives what reading each topic word
// in turn gave: the topic or its phrase whole, else the share of its singular words found.
#include "quarnel/questions/topic_words.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/contains.h"
#include "base/unicode.h"
#include "quarnel/questions/topic_match.h"

namespace tarvelin::questions {
namespace {

float share_word_by_word(std::string_view text, std::string_view topic) {
  std::vector<std::string> words;
  for (std::string_view piece : base::split_white_space(topic)) words.push_back(singularize(piece));
  std::string phrase;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) phrase += ' ';
    phrase += words[i];
  }
  if (base::contains(text, topic) || base::contains(text, phrase)) return 1.0f;
  std::size_t total = 0;
  std::size_t found = 0;
  for (const std::string& word : words) {
    if (word.empty()) continue;
    ++total;
    if (base::contains(text, word)) ++found;
  }
  return total == 0 ? 0.0f : static_cast<float>(found) / static_cast<float>(total);
}

std::string random_text(std::mt19937& random, const std::vector<std::string>& pieces,
                        std::size_t max_pieces) {
  std::string text;
  for (std::size_t n = random() % max_pieces; n > 0; --n) text += pieces[random() % pieces.size()];
  return text;
}

TEST(TopicWords, TheShareIsWhatReadingWordByWordGives) {
  // Words that share prefixes and suffixes (so that one ends inside another), plurals, "s" and
  // "ss" (which singularise to "s" and nothing), blanks and a letter outside ASCII.
  const std::vector<std::string> pieces = {"a",     "ab", "b",  "ba", "aba", "plan",
                                           "plans", "s",  "ss", "es", " ",   " ",
                                           "  ",    "/",  "\t", "A",  "Ab",  "\xC3\xA9"};
  std::mt19937 random(2041);
  for (int round = 0; round < 20000; ++round) {
    const std::string topic = random_text(random, pieces, 10);
    const TopicWords words(topic);
    for (int page = 0; page < 4; ++page) {
      const std::string text = random_text(random, pieces, 16);
      ASSERT_EQ(words.share(text), share_word_by_word(text, topic))
          << "topic \"" << topic << "\" text \"" << text << "\"";
    }
  }
}

TEST(TopicWords, RepeatedWordsCountEachTime) {
  const TopicWords words("plans plans pricing garden");
  EXPECT_EQ(words.share("https://shop.test/pricing/plan"), 0.75f);
  EXPECT_EQ(words.share("https://shop.test/plans pricing garden"), 1.0f);
  EXPECT_EQ(words.share("https://shop.test/"), 0.0f);
  EXPECT_EQ(TopicWords("").share("anything"), 1.0f);
  // "ss" singularises to nothing, which is not a word.
  EXPECT_EQ(TopicWords("ss plans garden").share("/plan"), 0.5f);
  EXPECT_EQ(TopicWords("  Garden Tools ").key(), "garden tools");
}

}  // namespace
}  // namespace tarvelin::questions
