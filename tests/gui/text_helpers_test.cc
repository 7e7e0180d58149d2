#include "core/text_helpers.h"

#include <gtest/gtest.h>

namespace tarvelin::gui {
namespace {

TEST(ToLowerTest, LowersAsciiCapitalsOnly) {
  EXPECT_EQ(ToLower("HeLLo-World 42"), "hello-world 42");
  EXPECT_EQ(ToLower("\xC3\x84Z"), "\xC3\x84z");  // bytes above 0x7F stay
}

TEST(TrimTest, RemovesBlanksTabsAndLineEndsAtBothEnds) {
  EXPECT_EQ(Trim(" \t\r\n"), "");
  EXPECT_EQ(Trim("\t set  url \r\n"), "set  url");
  EXPECT_EQ(Trim("\vx\f"), "\vx\f");  // only the four named characters are trimmed
}

TEST(NextCodePointTest, ReadsOneCodePointAndStepsPastIt) {
  struct Case {
    std::string text;
    char32_t expected;
    size_t after;
  };
  for (const Case& c : {Case{"a", U'a', 1}, Case{"\xC2\xB4t", 0xB4, 2},
                        Case{"\xE2\x80\x99", 0x2019, 3}, Case{"\xF0\x9F\x98\x80", 0x1F600, 4},
                        // Invalid: a lone continuation byte, a cut sequence, an overlong form, a
                        // surrogate; each is U+FFFD after one byte.
                        Case{"\x80", 0xFFFD, 1}, Case{"\xE2\x80", 0xFFFD, 1},
                        Case{"\xC0\xAF", 0xFFFD, 1}, Case{"\xED\xA0\x80", 0xFFFD, 1}}) {
    size_t at = 0;
    EXPECT_EQ(NextCodePoint(c.text, at), c.expected) << c.text;
    EXPECT_EQ(at, c.after) << c.text;
  }
}

TEST(IsHttpUrlTest, ChecksTheSchemePrefixOnly) {
  struct Case {
    const char* text;
    bool expected;
  };
  for (const Case& c :
       {Case{"HTTPS://EXAMPLE.COM", true}, Case{"http://", true}, Case{"https://", true},
        Case{"http:/example.com", false}, Case{" http://example.com", false},
        Case{"ftp://example.com", false}, Case{"", false}, Case{"example.com", false}}) {
    EXPECT_EQ(IsHttpUrl(c.text), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace tarvelin::gui
