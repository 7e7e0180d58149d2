#include "quarnel/crawler/analysis_budget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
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
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(taken);
  first.reset();
  second.join();
  EXPECT_TRUE(taken);
}

// Shares that fit beside each other never wait, and one larger than the whole budget is cut
// to the budget, so it goes ahead alone instead of waiting for ever.
TEST(AnalysisBudget, SharesThatFitDoNotWaitAndAnOversizedOneTakesTheWholeBudget) {
  AnalysisBudget budget(100);
  {
    const AnalysisBudget::Share a = budget.take(40);
    const AnalysisBudget::Share b = budget.take(60);
  }
  const AnalysisBudget::Share whole = budget.take(1'000'000);
  SUCCEED();
}

}  // namespace
}  // namespace tarvelin::crawler
