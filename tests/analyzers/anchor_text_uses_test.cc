#include "quarnel/analyzers/anchor_text_uses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvelin {
namespace {

// The answers for the links of `links`, noted one by one in order.
std::vector<bool> answers(const std::vector<LinkInfo>& links) {
  AnchorTextUses uses;
  std::vector<bool> mixed;
  for (const LinkInfo& link : links) mixed.push_back(uses.mixed_after(link));
  return mixed;
}

LinkInfo link(std::string url, std::string text) { return {std::move(url), std::move(text)}; }

TEST(AnchorTextUses, ATargetIsMixedOnceATextDiffersFromItsFirst) {
  struct Row {
    const char* name;
    std::vector<LinkInfo> links;
    std::vector<bool> mixed;
  };
  const Row rows[] = {
      {"SameText", {link("/a", "A"), link("/a", "A")}, {false, false}},
      {"OtherTextStaysMixed",
       {link("/a", "A"), link("/a", "B"), link("/a", "A")},
       {false, true, true}},
      {"TargetsApart", {link("/a", "A"), link("/b", "B"), link("/b", "B")}, {false, false, false}},
      // Texts compare byte for byte: white space and case count.
      {"ExactTexts",
       {link("/a", "A"), link("/a", " A"), link("/c", "a"), link("/c", "A")},
       {false, true, false, true}},
      {"EmptyTextsCount", {link("/a", ""), link("/a", "A")}, {false, true}},
  };
  for (const Row& row : rows) EXPECT_EQ(answers(row.links), row.mixed) << row.name;
}

// Thousands of targets make the table grow many times; every target keeps its first text.
TEST(AnchorTextUses, KeepsEveryTargetThroughGrowth) {
  std::vector<LinkInfo> links;
  for (int i = 0; i < 5000; ++i) links.push_back(link("/t" + std::to_string(i), "first"));
  for (int i = 0; i < 5000; ++i) {
    links.push_back(link("/t" + std::to_string(i), i % 3 == 0 ? "other" : "first"));
  }
  const std::vector<bool> mixed = answers(links);
  for (int i = 0; i < 5000; ++i) {
    ASSERT_FALSE(mixed[i]) << i;
    ASSERT_EQ(mixed[5000 + i], i % 3 == 0) << i;
  }
}

TEST(AnchorTextUses, ClearForgetsEveryTarget) {
  const std::vector<LinkInfo> links = {link("/a", "A"), link("/a", "B")};
  AnchorTextUses uses;
  EXPECT_FALSE(uses.mixed_after(links[0]));
  uses.clear();
  EXPECT_FALSE(uses.mixed_after(links[1]));
  EXPECT_TRUE(uses.mixed_after(links[0]));
}

}  // namespace
}  // namespace tarvelin
