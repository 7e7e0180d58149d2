#include "quarnel/analyzers/anchor_text_uses.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/page_result/link_info.h"

namespace tarvelin {
namespace {

// Notes link `number` of `links`, each numbered by its place.
bool note(AnchorTextUses& uses, const std::vector<LinkInfo>& links, std::uint32_t number) {
  return uses.mixed_after(
      number, links[number].url, links[number].anchor_text,
      [&](std::uint32_t earlier) { return std::string_view(links[earlier].url); },
      [&](std::uint32_t earlier) { return links[earlier].anchor_text; });
}

// The answers for the links of `links`, noted one by one in order.
std::vector<bool> answers(const std::vector<LinkInfo>& links) {
  AnchorTextUses uses;
  std::vector<bool> mixed;
  for (std::uint32_t number = 0; number < links.size(); ++number) {
    mixed.push_back(note(uses, links, number));
  }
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
  EXPECT_FALSE(note(uses, links, 0));
  uses.clear();
  EXPECT_FALSE(note(uses, links, 1));
  EXPECT_TRUE(note(uses, links, 0));
}

}  // namespace
}  // namespace tarvelin
