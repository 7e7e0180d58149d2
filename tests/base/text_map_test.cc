/*
 * Checks a map from texts to numbers that iterates in byte order, whether built from a list or by
 * appending, along with its lookup, equality and copying.
 */
#include "base/text_map.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvelin::base {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

TEST(TextMap, ListIsSortedByBytesAndKeepsTheFirstOfEqualTexts) {
  // The second "rake" is dropped with its value 4, leaving five entries. Bytes compare unsigned,
  // so "cafe" (0x65) comes before the accented form (0xC3).
  const TextMap<std::uint32_t> map = {{"rake", 1}, {"caf\xC3\xA9", 2}, {"Rake", 3},
                                      {"rake", 4}, {"cafe", 5},        {"", 6}};
  EXPECT_THAT(map, ElementsAre(Pair("", 6u), Pair("Rake", 3u), Pair("cafe", 5u),
                               Pair("caf\xC3\xA9", 2u), Pair("rake", 1u)));
  EXPECT_EQ(map.size(), 5u);
}

TEST(TextMap, FindsHeldTextsOnly) {
  const TextMap<double> map = {{"alpha", 1.5}, {"beta", 2.5}};
  ASSERT_NE(map.find("beta"), nullptr);
  EXPECT_EQ(*map.find("beta"), 2.5);
  EXPECT_EQ(map.find("bet"), nullptr);
  EXPECT_EQ(map.find("gamma"), nullptr);
  EXPECT_EQ(TextMap<double>().find(""), nullptr);
}

// The texts are appended in byte order, and the result must equal a map built from the same pairs
// in another order.
TEST(TextMap, AppendsJoinedTextsInOrder) {
  TextMap<std::uint32_t> map;
  const std::array<std::string_view, 2> pair = {"garden", "tools"};
  map.append("garden", 2);
  map.append_joined(pair, ' ', 1);
  map.append("tools", 3);
  EXPECT_THAT(map, ElementsAre(Pair("garden", 2u), Pair("garden tools", 1u), Pair("tools", 3u)));
  EXPECT_EQ(map, (TextMap<std::uint32_t>{{"tools", 3}, {"garden tools", 1}, {"garden", 2}}));
  EXPECT_NE(map, (TextMap<std::uint32_t>{{"tools", 3}, {"garden tools", 1}, {"garden", 9}}));
  map.clear();
  EXPECT_TRUE(map.empty());
}

TEST(TextMap, CopiesOwnTheirTexts) {
  TextMap<std::uint32_t> copy;
  {
    std::string text = "spade";
    TextMap<std::uint32_t> original;
    original.append(text, 1);
    copy = original;
    // Overwriting the source text and then destroying the original map would show up in the copy
    // if it still referred to either.
    text = "xxxxx";
  }
  EXPECT_THAT(copy, ElementsAre(Pair("spade", 1u)));
}

}  // namespace
}  // namespace tarvelin::base
