#include "quarnel/page_facts/link_text_set.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvelin {
namespace {

// Thousands of texts, each met a few times, through the table's growth: each text's first
// number stands for it, later numbers find that one, and texts are read again only to be
// compared with an equal hash.
TEST(LinkTextSet, EachTextIsHeldByItsFirstNumber) {
  std::vector<std::string> texts;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 4000; ++i) texts.push_back("https://example.com/p" + std::to_string(i));
  }
  texts.push_back("");
  texts.push_back("");
  LinkTextSet set;
  std::size_t reads = 0;
  const auto text_of = [&](std::uint32_t number) {
    ++reads;
    return std::string_view(texts[number]);
  };
  for (std::uint32_t number = 0; number < texts.size(); ++number) {
    const auto [member, added] = set.insert(number, texts[number], text_of);
    const std::uint32_t first = number < 12000 ? number % 4000 : 12000;
    ASSERT_EQ(member, first) << number;
    ASSERT_EQ(added, member == number) << number;
  }
  // One read for each text met again, and at most a handful for texts whose hashes meet.
  EXPECT_GE(reads, 8001u);
  EXPECT_LT(reads, 8100u);
}

TEST(LinkTextSet, ClearForgetsEveryText) {
  const std::vector<std::string> texts = {"a", "a"};
  const auto text_of = [&](std::uint32_t number) { return std::string_view(texts[number]); };
  LinkTextSet set;
  EXPECT_TRUE(set.insert(0, texts[0], text_of).second);
  set.clear();
  EXPECT_EQ(set.insert(1, texts[1], text_of), std::make_pair(std::uint32_t{1}, true));
  EXPECT_EQ(set.insert(0, texts[0], text_of), std::make_pair(std::uint32_t{1}, false));
}

}  // namespace
}  // namespace tarvelin
