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
