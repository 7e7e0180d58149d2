#include "quarnel/crawler/url_stack.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace tarvelin::crawler {
namespace {

using ::testing::ElementsAre;

std::vector<std::string> texts(const UrlStack& stack) { return {stack.begin(), stack.end()}; }

TEST(UrlStack, ALinkAlreadyWaitingIsNotAddedAgain) {
  UrlStack stack;
  EXPECT_TRUE(stack.push_new("a"));
  EXPECT_TRUE(stack.push_new("b"));
  EXPECT_FALSE(stack.push_new("a"));
  EXPECT_THAT(texts(stack), ElementsAre("a", "b"));
  EXPECT_EQ(stack.pop_back(), "b");
  EXPECT_FALSE(stack.contains("b"));
  EXPECT_TRUE(stack.push_new("b"));  // taken, so it may wait again
  EXPECT_THAT(texts(stack), ElementsAre("a", "b"));
}

// Seeds stand as often as they are given; a URL stays waiting until its last copy is taken.
TEST(UrlStack, SeedsMayStandTwice) {
  UrlStack stack;
  stack.push_back("a");
  stack.push_back("a");
  EXPECT_FALSE(stack.push_new("a"));
  EXPECT_EQ(stack.pop_back(), "a");
  EXPECT_TRUE(stack.contains("a"));
  EXPECT_FALSE(stack.push_new("a"));
  EXPECT_EQ(stack.pop_back(), "a");
  EXPECT_FALSE(stack.contains("a"));
  EXPECT_TRUE(stack.empty());
}

// Long texts live outside the string objects, short ones inside them: both must stay found
// while the stack grows and shrinks around them.
TEST(UrlStack, FindsWhatWaitsAcrossGrowthAndClear) {
  UrlStack stack;
  const std::string long_url = "https://example.com/" + std::string(100, 'x');
  stack.push_back("s");
  stack.push_back(long_url);
  for (int i = 0; i < 5000; ++i)
    EXPECT_TRUE(stack.push_new("https://example.com/" + std::to_string(i)));
  for (int i = 0; i < 4000; ++i) stack.pop_back();
  EXPECT_TRUE(stack.contains("s"));
  EXPECT_TRUE(stack.contains(long_url));
  EXPECT_TRUE(stack.contains("https://example.com/999"));
  EXPECT_FALSE(stack.contains("https://example.com/1000"));
  EXPECT_EQ(stack.size(), 1002u);
  stack.clear();
  EXPECT_TRUE(stack.empty());
  EXPECT_TRUE(stack.push_new(long_url));
}

// Random pushes, pops and searches against a plain list: texts of every size cross the edges
// of the blocks that hold them (one is larger than a block), few distinct texts make many
// duplicates and hash collisions, and the table grows and removes entries on the way.
TEST(UrlStack, AgreesWithAPlainListUnderRandomUse) {
  std::mt19937 random(20261215);
  std::vector<std::string> pool = {"", "a", std::string(300 * 1024, 'h')};
  for (int i = 0; i < 200; ++i) {
    const std::size_t size = std::uniform_int_distribution<std::size_t>(1, 40000)(random);
    pool.push_back(std::to_string(i) + std::string(size, static_cast<char>('a' + i % 26)));
  }
  UrlStack stack;
  std::vector<std::string> model;
  const auto waits = [&](const std::string& url) {
    return std::find(model.begin(), model.end(), url) != model.end();
  };
  for (int step = 0; step < 20000; ++step) {
    const std::string& url =
        pool[std::uniform_int_distribution<std::size_t>(0, pool.size() - 1)(random)];
    switch (std::uniform_int_distribution<int>(0, 9)(random)) {
      case 0:
        stack.push_back(url);
        model.push_back(url);
        break;
      case 1:
      case 2:
      case 3: {
        const bool fresh = !waits(url);
        ASSERT_EQ(stack.push_new(url), fresh) << step;
        if (fresh) model.push_back(url);
        break;
      }
      case 4:
      case 5:
      case 6:
        if (model.empty()) break;
        ASSERT_EQ(stack.back(), model.back()) << step;
        ASSERT_EQ(stack.pop_back(), model.back()) << step;
        model.pop_back();
        break;
      case 7:
        if (step % 97 == 0) {
          stack.clear();
          model.clear();
        }
        break;
      default:
        ASSERT_EQ(stack.contains(url), waits(url)) << step;
    }
    ASSERT_EQ(stack.size(), model.size()) << step;
  }
  EXPECT_EQ(texts(stack), model);
  for (const std::string& url : pool) EXPECT_EQ(stack.contains(url), waits(url));
}

}  // namespace
}  // namespace tarvelin::crawler
