#include "quarnel/crawler/url_stack.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tarvelin::crawler
