// A typed line as the screen shows it.
#include "core/shown_text.h"

#include <gtest/gtest.h>

#include "screen_characters.h"

namespace tarvelin::gui {
namespace {

TEST(ShownTextTest, ABlankOfAnyScriptIsABlankAndAnInvisibleCharacterIsNothing) {
  for (const char* blank : testing::kOtherBlanks) {
    EXPECT_EQ(ShownText(testing::Typing("10|%", blank)), "10 %") << blank;
  }
  for (const char* invisible : testing::kInvisibles) {
    EXPECT_EQ(ShownText(testing::Typing("-|8", invisible)), "-8") << invisible;
  }
  EXPECT_EQ(ShownText("\u2028a\u200B\u200Bb\u0085"), " ab ");
}

// A line as the console reads it has no blank of any script at its ends, nor an invisible
// character; ASCII inside it stays as typed.
TEST(ShownTextTest, ALineIsReadWithoutTheBlanksAtItsEnds) {
  EXPECT_EQ(ShownLine("\u00A0\u200B crawl\u3000http://a.test/\u200B\uFEFF\u2009\t"),
            "crawl http://a.test/");
  EXPECT_EQ(ShownLine("  export\t json  "), "export\t json");
  EXPECT_EQ(ShownLine("\u200B\u2060\uFEFF"), "");
}

// ASCII stays byte for byte, blanks and control characters included, and so does every visible
// character and every byte that begins no UTF-8 sequence.
TEST(ShownTextTest, WhatTheScreenShowsStaysAsTyped) {
  for (const char* typed :
       {"make it 10%\tquicker\r\n", "\x01\x7F", "\u2212 8", "don\u00B4t", "don\u2019t", "10\uFF05",
        "4\u00D7", "\u00E9cris", "\U0001F600", "\u0645\u0631\u062D\u0628\u0627", "a\x80z",
        "\xE2\x80", "\xE2\x80z", "\xC0\xAF", "\xED\xA0\x80", ""}) {
    EXPECT_EQ(ShownText(typed), typed) << typed;
  }
}

}  // namespace
}  // namespace tarvelin::gui
