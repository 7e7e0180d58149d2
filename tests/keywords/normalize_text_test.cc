/*
 * Checks that normalize_text gives lower-case words with one space between them and none at the
 * ends.
 */
#include "quarnel/keywords/text_processor.h"

#include <gtest/gtest.h>

namespace tarvelin::keywords {
namespace {

TEST(NormalizeTextTest, KeepsLowerCaseWordsSeparatedBySingleSpaces) {
  // A hyphen inside a word joins its halves, and an ill-formed byte vanishes without splitting the
  // word.
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"  What's   NEW?\n", "whats new"},
      {"", ""},
      {"?! -- ...", ""},
      {"e-mail\tand\u00a0Straße", "email and straße"},
      {"\u039f\u0394\u039f\u03a3 42", "\u03bf\u03b4\u03bf\u03c2 42"},
      {"a - b", "a b"},
      {"bad\xff byte", "bad byte"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_text(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace tarvelin::keywords
