// The budget of descriptors that a process's curl handles share: a request that does not fit
// waits until descriptors are given back or idle handles are closed for it, in the order the
// requests came, and never waits forever when nothing else is held.
#include "quarnel/http/descriptor_budget.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace tarvelin::http {
namespace {

// 96 descriptors: the budget keeps a reserve of 32 and hands out 64.
std::size_t small_limit() noexcept { return 96; }
constexpr std::size_t kBudget = 64;

// Stands for a pool whose idle handles hold descriptors until the budget asks for them.
class FakeIdleHandles {
 public:
  explicit FakeIdleHandles(DescriptorBudget::Units units) : units_(std::move(units)) {}
  bool close_idle() {
    const bool held = units_.has_value();
    units_.reset();
    return held;
  }

 private:
  std::optional<DescriptorBudget::Units> units_;
};

void wait_for_a_waiter(const DescriptorBudget& budget) {
  while (budget.waiters() == 0) std::this_thread::yield();
}

TEST(DescriptorBudgetTest, SizeLeavesAReserve) {
  struct Case {
    std::size_t limit;
    std::size_t size;
  };
  for (const Case& c : {Case{16, 0}, Case{32, 0}, Case{64, 32}, Case{128, 96}, Case{1024, 896},
                        Case{1 << 20, (1 << 20) - (1 << 17)}}) {
    EXPECT_EQ(DescriptorBudget::size_for(c.limit), c.size) << c.limit;
  }
}

TEST(DescriptorBudgetTest, ARequestThatDoesNotFitWaitsForDescriptorsGivenBack) {
  DescriptorBudget budget(&small_limit);
  std::optional<DescriptorBudget::Units> held = budget.take(kBudget - 4);
  auto waiting = std::async(std::launch::async, [&] { return budget.take(8); });
  wait_for_a_waiter(budget);
  held.reset();
  waiting.get();
  EXPECT_EQ(budget.waiters(), 0u);
}

TEST(DescriptorBudgetTest, AWaitingRequestClosesIdleHandlesOfEveryPool) {
  DescriptorBudget budget(&small_limit);
  FakeIdleHandles first(budget.take(kBudget / 2));
  FakeIdleHandles second(budget.take(kBudget / 2));
  budget.add_idle_handles(&first, [&first] { return first.close_idle(); });
  budget.add_idle_handles(&second, [&second] { return second.close_idle(); });
  // Needs both pools' descriptors: it returns only once both have closed their handles.
  const DescriptorBudget::Units units = budget.take(kBudget);
  EXPECT_FALSE(first.close_idle());
  EXPECT_FALSE(second.close_idle());
  budget.remove_idle_handles(&first);
  budget.remove_idle_handles(&second);
}

TEST(DescriptorBudgetTest, ARequestLargerThanTheBudgetRunsAlone) {
  DescriptorBudget budget(&small_limit);
  std::optional<DescriptorBudget::Units> alone = budget.take(kBudget * 3);
  auto next = std::async(std::launch::async, [&] { return budget.take(1); });
  wait_for_a_waiter(budget);
  alone.reset();
  next.get();
}

TEST(DescriptorBudgetTest, RequestsAreServedInTheOrderTheyCame) {
  DescriptorBudget budget(&small_limit);
  std::optional<DescriptorBudget::Units> held = budget.take(kBudget);
  std::mutex order_mutex;
  std::vector<int> order;
  // The request for the whole budget comes first; the small ones after it must not pass it,
  // though each of them would fit before it does. Each gives its descriptors back at once.
  std::vector<std::future<void>> requests;
  const std::vector<std::size_t> sizes = {kBudget, 4, 4};
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    requests.push_back(std::async(std::launch::async, [&, i] {
      const DescriptorBudget::Units units = budget.take(sizes[i]);
      std::lock_guard lock(order_mutex);
      order.push_back(static_cast<int>(i));
    }));
    // Each request takes its place in line before the next is made.
    while (budget.waiters() != i + 1) std::this_thread::yield();
  }
  held.reset();
  for (auto& request : requests) request.get();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

}  // namespace
}  // namespace tarvelin::http
