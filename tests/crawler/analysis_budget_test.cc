#include "quarnel/crawler/analysis_budget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>

namespace tarvelin::crawler {
namespace {

// A share that does not fit waits until enough is given back, then goes ahead.
TEST(AnalysisBudget, ALargeShareWaitsUntilTheOthersAreGivenBack) {
  AnalysisBudget budget(100);
  std::optional<AnalysisBudget::Share> first(budget.take(60));
  std::atomic<bool> taken{false};
  std::thread second([&] {
    const AnalysisBudget::Share share = budget.take(60);
    taken = true;
  });
  while (budget.waiting() == 0) std::this_thread::yield();
  EXPECT_FALSE(taken);
  EXPECT_EQ(budget.held(), 60u);
  first.reset();
  second.join();
  EXPECT_TRUE(taken);
  EXPECT_EQ(budget.held(), 0u);
  EXPECT_EQ(budget.waiting(), 0u);
}

// Shares that fit beside each other never wait, and one larger than the whole budget is cut
// to the budget, so it goes ahead alone instead of waiting for ever.
TEST(AnalysisBudget, SharesThatFitDoNotWaitAndAnOversizedOneTakesTheWholeBudget) {
  AnalysisBudget budget(100);
  {
    const AnalysisBudget::Share a = budget.take(40);
    const AnalysisBudget::Share b = budget.take(60);
    EXPECT_EQ(budget.held(), 100u);
    EXPECT_EQ(budget.waiting(), 0u);
  }
  EXPECT_EQ(budget.held(), 0u);
  const AnalysisBudget::Share whole = budget.take(1'000'000);
  EXPECT_EQ(budget.held(), 100u);
  EXPECT_TRUE(whole.covers(1'000'000));
}

// A page is reckoned at its bytes and its tags: one of many short tags at several times its
// size, so fewer such pages are analysed at once.
TEST(AnalysisBudget, PagesOfManyTagsAreReckonedAboveTheirSize) {
  const struct {
    std::string content;
    std::size_t reckoned;
  } cases[] = {
      {"", 0},
      {"plain text without markup", 25},
      {"<img>", 5 + AnalysisBudget::kBytesPerTag},
      {"<p>a</p>", 8 + 2 * AnalysisBudget::kBytesPerTag},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AnalysisBudget::reckoned_bytes(c.content), c.reckoned) << c.content;
  }
}

}  // namespace
}  // namespace tarvelin::crawler
