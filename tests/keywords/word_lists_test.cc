/*
 * Checks the three word predicates by exact membership, each with a loop of words that must match
 * and one of words that must not. Many of the refused words are near misses, so a lookup that
 * compared only a prefix or folded case would fail.
 */
#include "quarnel/keywords/word_lists.h"

#include <gtest/gtest.h>

#include <string_view>

namespace tarvelin::keywords {
namespace {

TEST(WordLists, StopWordsOfEveryLength) {
  for (const std::string_view word :
       {"a", "d", "ll", "ain", "don", "aren", "about", "against", "couldn", "yourself", "ourselves",
        "themselves", "yourselves", "mightn", "wouldn", "y", "whom"}) {
    EXPECT_TRUE(is_stop_word(word)) << word;
  }
  // "yourselve" stops one letter short of "yourselves" and "yourselvesx" runs one past it, so
  // length has to count as well as the letters.
  for (const std::string_view word :
       {"", "b", "every", "them_", "theme", "yourselve", "yourselvesx", "The", "don't", "couldnt",
        "abouts", "ourselvez"}) {
    EXPECT_FALSE(is_stop_word(word)) << word;
  }
}

TEST(WordLists, TechnicalWordsExactly) {
  for (const std::string_view word : {"www", "com", "org", "net", "htm", "jpg", "png", "gif", "pdf",
                                      "css", "http", "html", "jpeg", "https", "javascript"}) {
    EXPECT_TRUE(is_technical_word(word)) << word;
  }
  // "HTML" is refused although "html" is accepted: matching is case-sensitive.
  for (const std::string_view word : {"", "ww", "HTML", "htmlx", "javascripts", "svg", "js"}) {
    EXPECT_FALSE(is_technical_word(word)) << word;
  }
}

TEST(WordLists, StopOrTechnicalWordsAreEitherList) {
  for (const std::string_view word : {"about", "ourselves", "yourselves", "the", "www", "html",
                                      "javascript", "https", "a", "whom"}) {
    EXPECT_TRUE(is_stop_or_technical_word(word)) << word;
  }
  // "garden" is in neither list.
  for (const std::string_view word :
       {"", "abouts", "javascripts", "HTML", "The", "garden", "yourselve", "htmlx"}) {
    EXPECT_FALSE(is_stop_or_technical_word(word)) << word;
  }
}

}  // namespace
}  // namespace tarvelin::keywords
