#include "quarnel/providers/recommendations.h"

#include <gtest/gtest.h>

namespace tarvelin {
namespace {

using List = std::vector<std::string>;

TEST(BulletRecommendations, EntriesOfBulletLines) {
  const struct {
    std::string text;
    List expected;
  } cases[] = {
      {"- Add a title\n* Shorten the URL", {"Add a title", "Shorten the URL"}},
      {"-* mixed", {"mixed"}},
      // The blank stops the removal: Markdown bold stays.
      {"- **Bold** advice", {"**Bold** advice"}},
      {"*- star then dash", {"- star then dash"}},
      {"---", {""}},
      {"  - indented\r\n\t* tabbed \r", {"indented", "tabbed"}},
      // Unicode white space (an ideographic space) is trimmed too.
      {"\xE3\x80\x80- wide\xE3\x80\x80", {"wide"}},
      {"Intro\n1. numbered\n\xE2\x80\xA2 dot\n+ plus\n- kept", {"kept"}},
      {"- same\n- same\n-", {"same", "same", ""}},
      {"no bullets at all", {}},
      {"", {}},
      {"- last line\n", {"last line"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(extract_bullet_recommendations(c.text), c.expected) << c.text;
  }
}

TEST(BulletRecommendations, NextBulletLineWalksTheLines) {
  LineCursor lines("text\n- one\nmore\n* two");
  EXPECT_EQ(next_bullet_line(lines), "one");
  EXPECT_EQ(next_bullet_line(lines), "two");
  EXPECT_EQ(next_bullet_line(lines), std::nullopt);
  EXPECT_EQ(next_bullet_line(lines), std::nullopt);
}

TEST(Recommendations, AJsonArrayOfStringsIsTakenAsItIsElseBullets) {
  const struct {
    std::string text;
    List expected;
  } cases[] = {
      {R"(["Add a meta description", "Use one h1"])", {"Add a meta description", "Use one h1"}},
      {" \n[]\n ", {}},
      {R"(["- not split"])", {"- not split"}},
      // A fenced array is no array, and its lines are no bullets.
      {"```json\n[\"a\"]\n```", {}},
      // An array holding a number is no array of strings: its bullet lines count.
      {"[\"a\", 1,\n- from a bullet\n]", {"from a bullet"}},
      {"Advice:\n- one\n- two", {"one", "two"}},
  };
  for (const auto& c : cases) EXPECT_EQ(recommendations_from_text(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace tarvelin
