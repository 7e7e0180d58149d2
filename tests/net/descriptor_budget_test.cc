// The budget of descriptors that a process's curl handles share: a request that does not fit
// waits until descriptors are given back or idle handles are closed for it, in the order the
// requests came, and never waits forever when nothing else is held; what the process holds
// outside the handles leaves less room; a handle given back goes on to the first in line of
// its pool; what is short of a descriptor waits for one in the order it came, up to its longest
// wait, and a wait that ends in vain ends the next at once; a wait for room after a failure
// lasts a pause at least, so that what failed is not tried again as fast as it fails, and a
// request's tries are as many as the pause allows within its longest wait; the first
// wait of a shortage is said once, when it begins, be it a wait for a descriptor or for a handle,
// and a shortage that comes back within the wait said for it is the same.
#include "quarnel/http/descriptor_budget.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "quarnel/http/shortage_retries.h"
#include "support/log_lines.h"

namespace tarvelin::http {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// 96 descriptors: the budget keeps a reserve of 8 and, with nothing held outside the handles,
// hands out 88.
std::size_t small_limit() noexcept { return 96; }
constexpr std::size_t kBudget = 88;

// What the fake process holds open, the handles' own descriptors (`Held`) included.
std::atomic<std::size_t> open_in_fake_process{0};
std::optional<std::size_t> fake_open_count() noexcept { return open_in_fake_process.load(); }

// The fake process has room for one more while it holds fewer than its limit.
int fake_room(std::size_t) noexcept { return open_in_fake_process.load() < 96 ? 0 : EMFILE; }

class DescriptorBudgetTest : public ::testing::Test {
 protected:
  void SetUp() override { open_in_fake_process = 0; }
  DescriptorBudget budget{&small_limit, &fake_open_count, &fake_room};
};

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

void wait_for_waiters(const DescriptorBudget& budget, std::size_t count) {
  while (budget.waiters() != count) std::this_thread::yield();
}

// The reserve is an eighth of what is free, 8 at most: where a host program leaves only a few
// free, the transfers get most of them.
TEST(DescriptorBudgetSizeTest, LeavesWhatIsHeldOutsideAndAReserve) {
  struct Case {
    std::size_t limit;
    std::size_t outside;
    std::size_t size;
  };
  for (const Case& c :
       {Case{8, 0, 7}, Case{16, 0, 14}, Case{128, 0, 120}, Case{128, 20, 100}, Case{1024, 1008, 14},
        Case{1024, 1011, 12}, Case{1024, 1016, 7}, Case{1024, 1019, 5}, Case{1024, 1024, 0},
        Case{1024, 2000, 0}, Case{1 << 20, 100, (1 << 20) - 108}}) {
    EXPECT_EQ(DescriptorBudget::size_for(c.limit, c.outside), c.size)
        << c.limit << " less " << c.outside;
  }
}

TEST_F(DescriptorBudgetTest, ARequestThatDoesNotFitWaitsForDescriptorsGivenBack) {
  std::optional<DescriptorBudget::Units> held = budget.take(kBudget - 4);
  auto waiting = std::async(std::launch::async, [&] { return budget.take(8); });
  wait_for_waiters(budget, 1);
  held.reset();
  waiting.get();
  EXPECT_EQ(budget.waiters(), 0u);
}

TEST_F(DescriptorBudgetTest, AWaitingRequestClosesIdleHandlesOfEveryPool) {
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

TEST_F(DescriptorBudgetTest, ARequestLargerThanTheBudgetRunsAlone) {
  std::optional<DescriptorBudget::Units> alone = budget.take(kBudget * 3);
  auto next = std::async(std::launch::async, [&] { return budget.take(1); });
  wait_for_waiters(budget, 1);
  alone.reset();
  next.get();
}

TEST_F(DescriptorBudgetTest, RequestsAreServedInTheOrderTheyCame) {
  std::optional<DescriptorBudget::Units> held = budget.take(kBudget);
  std::mutex order_mutex;
  std::vector<int> order;
  // The request for the whole budget comes first; the smaller ones after it must not pass it,
  // though each of them would fit before it does. Each gives its descriptors back at once, and
  // the two smaller ones cannot hold theirs together, so each is served only once the one
  // before it has recorded its turn.
  std::vector<std::future<void>> requests;
  const std::vector<std::size_t> sizes = {kBudget, kBudget / 2 + 1, kBudget / 2 + 1};
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    requests.push_back(std::async(std::launch::async, [&, i] {
      const DescriptorBudget::Units units = budget.take(sizes[i]);
      std::lock_guard lock(order_mutex);
      order.push_back(static_cast<int>(i));
    }));
    // Each request takes its place in line before the next is made.
    wait_for_waiters(budget, i + 1);
  }
  held.reset();
  for (auto& request : requests) request.get();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

// The process holds 70 descriptors, 10 of them the handles' own: 60 are held outside, and the
// budget is the 36 free less the reserve of 4, 32. When the host closes 40 of its own, the
// budget sees it at its next decision: 76 free less 8, 68.
TEST_F(DescriptorBudgetTest, DescriptorsHeldOutsideTheHandlesLeaveLessRoom) {
  const DescriptorBudget::Held handles_own = budget.hold(10);
  open_in_fake_process = 70;
  std::optional<DescriptorBudget::Units> first = budget.take(12);
  DescriptorBudget::Units second = budget.take(1);
  EXPECT_TRUE(budget.recharge(second, 20));
  EXPECT_FALSE(budget.recharge(second, 21));
  open_in_fake_process = 30;
  first.reset();
  DescriptorBudget::Units third = budget.take(1);
  EXPECT_TRUE(budget.recharge(third, 48));
  EXPECT_FALSE(budget.recharge(third, 49));
}

// Two requests for handles of one pool wait behind the budget: a handle given back goes to the
// first in line with its charge, not to the second, nor to a request of another pool.
TEST_F(DescriptorBudgetTest, AHandleGivenBackGoesOnToTheFirstInLineOfItsPool) {
  const int pool = 0;
  const int other_pool = 0;
  std::optional<DescriptorBudget::Units> handle = budget.take(kBudget);
  struct Request {
    std::string slot;
    std::future<DescriptorBudget::Units> units;
  };
  Request first, second;
  first.units = std::async(std::launch::async, [&] { return budget.take(8, &pool, &first.slot); });
  wait_for_waiters(budget, 1);
  second.units =
      std::async(std::launch::async, [&] { return budget.take(8, &pool, &second.slot); });
  wait_for_waiters(budget, 2);

  const auto put = [](void* slot) { *static_cast<std::string*>(slot) = "handle"; };
  const auto charge = [](void*) { return std::size_t{8}; };
  EXPECT_FALSE(budget.hand_on(&other_pool, *handle, charge, put));
  ASSERT_TRUE(budget.hand_on(&pool, *handle, charge, put));
  EXPECT_EQ(first.units.get().count(), 0u);
  EXPECT_EQ(first.slot, "handle");
  EXPECT_EQ(handle->count(), 8u);  // charged what its transfer needs of the handle
  // The rest of the whole budget's charge went back: the second fits beside the handle.
  EXPECT_EQ(second.units.get().count(), 8u);
  EXPECT_EQ(second.slot, "");
}

// A handle charged for one kind of transfer can be charged for another: fewer descriptors go
// back at once; more are taken only when they fit and no one waits.
TEST_F(DescriptorBudgetTest, AHandlesChargeChangesWithItsTransfer) {
  DescriptorBudget::Units handle = budget.take(8);
  DescriptorBudget::Units rest = budget.take(kBudget - 8);
  EXPECT_FALSE(budget.recharge(handle, 9));
  EXPECT_TRUE(budget.recharge(handle, 4));
  EXPECT_EQ(handle.count(), 4u);
  EXPECT_TRUE(budget.recharge(handle, 8));
  EXPECT_EQ(handle.count(), 8u);
}

// Opens a copy of /dev/null while the fake process has a descriptor free, else fails as a
// process at its limit does.
class FakeDescriptors {
 public:
  FakeDescriptors() : null_(::open("/dev/null", O_RDONLY | O_CLOEXEC)) {}
  ~FakeDescriptors() { ::close(null_); }

  int open() {
    if (free_.load() == 0) {
      errno = EMFILE;
      return -1;
    }
    --free_;
    return ::fcntl(null_, F_DUPFD_CLOEXEC, 0);
  }
  void free_one() { ++free_; }
  // An attempt that opens one and closes it again: 0, or errno when none is free.
  int open_and_close() {
    const int descriptor = open();
    if (descriptor < 0) return errno;
    ::close(descriptor);
    return 0;
  }

 private:
  int null_;
  std::atomic<int> free_{0};
};

// What finds no descriptor free waits in line until one comes free, and takes them in the
// order it came; a socket that may not wait gives up at once while others wait, unless it has
// just been served, and then it tries without waiting.
TEST_F(DescriptorBudgetTest, WaitersShortOfADescriptorTakeThemInTheOrderTheyCame) {
  FakeDescriptors descriptors;
  const auto open = [&descriptors] { return descriptors.open(); };
  // A handle whose transfer will give descriptors back, so that the waiters wait for them.
  const DescriptorBudget::Units other = budget.take(3);
  const auto far = 60s;
  std::mutex order_mutex;
  std::vector<int> order;
  std::vector<std::future<int>> waiters;
  for (std::size_t i = 0; i < 3; ++i) {
    waiters.push_back(std::async(std::launch::async, [&, i] {
      int descriptor = -1;
      const int error = budget.await_room(
          [&] {
            descriptor = open();
            return descriptor >= 0 ? 0 : errno;
          },
          far);
      std::lock_guard lock(order_mutex);
      order.push_back(static_cast<int>(i));
      return error == 0 ? descriptor : -1;
    }));
    // Each has met the shortage, and taken its place in line, before the next comes.
    while (budget.sockets_waiting() != i + 1) std::this_thread::yield();
  }
  const DescriptorBudget::Opened impatient = budget.open_socket(open);
  EXPECT_EQ(impatient.descriptor, -1);
  EXPECT_EQ(impatient.error, EMFILE);
  const DescriptorBudget::Opened served = budget.open_socket(open, true);
  EXPECT_EQ(served.descriptor, -1);
  EXPECT_EQ(served.error, EMFILE);

  for (std::future<int>& waiter : waiters) {
    // A descriptor that a handle closes wakes the first in line.
    descriptors.free_one();
    { const DescriptorBudget::Held closing = budget.hold(1); }
    const int opened = waiter.get();
    EXPECT_GE(opened, 0);
    if (opened >= 0) ::close(opened);
  }
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(budget.shortages(), 0u);
}

// A request for a handle waits while a socket waits for a descriptor, unless it has just waited
// its own turn for room: it goes first and takes its handle at once. Behind the sockets' line, a
// request that had found room took its handle only once the line had emptied, by which time a
// host that takes back what the process frees had taken the room again, and it tried in vain, over
// and over.
TEST_F(DescriptorBudgetTest, ARequestServedItsTurnTakesItsHandleBeforeTheSocketsLineEmpties) {
  FakeDescriptors descriptors;
  auto socket = std::async(std::launch::async, [&] {
    return budget.await_room([&descriptors] { return descriptors.open_and_close(); }, 60s);
  });
  while (budget.sockets_waiting() != 1) std::this_thread::yield();
  auto waiting = std::async(std::launch::async, [&] { return budget.take(8); });
  wait_for_waiters(budget, 1);

  const DescriptorBudget::Units served = budget.take(8, nullptr, nullptr, 20s, true);
  EXPECT_EQ(served.count(), 8u);
  EXPECT_EQ(budget.waiters(), 1u);

  descriptors.free_one();
  { const DescriptorBudget::Held closing = budget.hold(1); }
  EXPECT_EQ(socket.get(), 0);
  EXPECT_EQ(waiting.get().count(), 8u);
  EXPECT_EQ(budget.shortages(), 0u);
}

// A wait goes on to its longest whatever holds the descriptors, the host program alone
// included, and gets one the host closes late. One that reaches its longest in vain counts as
// a shortage that outlasted its wait, and the next gives up at once, until a descriptor is seen
// free again.
TEST_F(DescriptorBudgetTest, AWaitLastsToItsDeadlineAndOneInVainEndsTheNext) {
  FakeDescriptors descriptors;
  const auto open = [&descriptors] { return descriptors.open_and_close(); };
  // Nothing but the waiter's own handle is charged: only the host can free a descriptor, and
  // does so well after a few seconds.
  const DescriptorBudget::Units own = budget.take(3);
  std::thread host([&descriptors] {
    std::this_thread::sleep_for(2500ms);
    descriptors.free_one();
  });
  EXPECT_EQ(budget.await_room(open, 60s), 0);
  host.join();

  const auto start = Clock::now();
  EXPECT_EQ(budget.await_room(open, 300ms), EMFILE);
  EXPECT_GE(Clock::now() - start, 300ms);
  EXPECT_EQ(budget.shortages(), 1u);
  EXPECT_EQ(budget.last_shortage(), EMFILE);
  const auto far = 120s;
  const auto asked = Clock::now();
  EXPECT_EQ(budget.await_room(open, far), EMFILE);
  // A hang guard: waiting for the deadline would take two minutes.
  EXPECT_LT(Clock::now(), asked + 60s);
  EXPECT_EQ(budget.shortages(), 2u);

  descriptors.free_one();
  EXPECT_EQ(budget.await_room(open, far), 0);
  descriptors.free_one();
  EXPECT_EQ(budget.await_room(open, far), 0);
  EXPECT_EQ(budget.shortages(), 2u);
}

// The first wait of a shortage is said in the log with the longest it may last, once however
// many wait; what finds a descriptor at once says nothing. A shortage that ends, a descriptor
// seen free with nothing left waiting, and begins again before the wait said for it has passed
// is the same shortage, as where a host takes back what the process frees and pages slip through
// between its grabs: it is not said again. One that begins after that is another, and is said.
TEST_F(DescriptorBudgetTest, TheFirstWaitOfEachShortageIsSaidOnce) {
  const LogLines log;
  FakeDescriptors descriptors;
  const auto open = [&descriptors] { return descriptors.open_and_close(); };
  const DescriptorBudget::Units own = budget.take(3);
  std::vector<std::future<int>> waiters;
  for (std::size_t i = 0; i < 3; ++i) {
    waiters.push_back(std::async(std::launch::async, [&] { return budget.await_room(open, 4s); }));
    while (budget.sockets_waiting() != i + 1) std::this_thread::yield();
  }
  for (std::future<int>& waiter : waiters) {
    descriptors.free_one();
    { const DescriptorBudget::Held closing = budget.hold(1); }
    EXPECT_EQ(waiter.get(), 0);
  }
  const std::string first = "Too many open files: waiting up to 4 s for one to come free";
  EXPECT_EQ(log.lines(), std::vector<std::string>{first});

  descriptors.free_one();
  EXPECT_EQ(budget.await_room(open, 60s), 0);
  EXPECT_EQ(log.lines(), std::vector<std::string>{first});

  // The host frees one after a while, the shortage having come back at once, then again once
  // the 4 s said have passed since it ended.
  const auto come_back = [&] {
    std::thread host([&descriptors] {
      std::this_thread::sleep_for(300ms);
      descriptors.free_one();
    });
    EXPECT_EQ(budget.await_room(open, 20s), 0);
    host.join();
  };
  come_back();
  EXPECT_EQ(log.lines(), std::vector<std::string>{first});
  std::this_thread::sleep_for(4500ms);
  come_back();
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{
                first, "Too many open files: waiting up to 20 s for one to come free"}));
  EXPECT_EQ(budget.shortages(), 0u);
}

// A request whose attempt fails again and again while the room it waits for is there at once:
// each wait lasts the pause, its tries run out about its longest wait later, and the last gives up
// as a shortage that outlasted its wait. Without the pause the attempt ran again as fast as it
// failed, without end; with waits that each find room, only the count of the tries bounds them.
TEST_F(DescriptorBudgetTest, AWaiterThatMeetsRoomAtOnceRetriesNoMoreThanThePauseAllows) {
  constexpr auto kWait = 1s;
  constexpr std::int64_t kMostWaits = kWait / DescriptorBudget::kRetryPause;
  ShortageRetries retries(budget, kWait);
  const auto start = Clock::now();
  std::int64_t waits = 0;
  int error = 0;
  // A hang guard: a wait that ends at once would go on far past the pause's count.
  while (waits <= 100 * kMostWaits && (error = retries.wait_for_room(1, EMFILE)) == 0) ++waits;
  EXPECT_GE(Clock::now(), start + kMostWaits * DescriptorBudget::kRetryPause);
  EXPECT_EQ(waits, kMostWaits);
  EXPECT_EQ(error, EMFILE);
  EXPECT_EQ(budget.shortages(), 1u);
  // Asked for again after its last, a try gives up at once.
  EXPECT_EQ(retries.wait_for_room(1, EMFILE), EMFILE);
  EXPECT_EQ(budget.shortages(), 2u);
}

// A request for a handle that waits while the process has no descriptor free, what it holds
// outside the handles having taken their room, waits in the shortage: the first such wait is said
// when it begins, with the longest its caller waits, once however many wait. One that waits its
// turn behind the process's own transfers, with descriptors free, says nothing.
TEST_F(DescriptorBudgetTest, AWaitForAHandleInAShortageIsSaidWhenItBegins) {
  const LogLines log;
  std::optional<DescriptorBudget::Units> running = budget.take(kBudget);
  std::vector<std::future<DescriptorBudget::Units>> waiting;
  const auto wait_for_a_handle = [&] {
    waiting.push_back(
        std::async(std::launch::async, [&] { return budget.take(8, nullptr, nullptr, 20s); }));
    wait_for_waiters(budget, waiting.size());
  };
  wait_for_a_handle();
  running.reset();
  EXPECT_EQ(waiting.back().get().count(), 8u);
  EXPECT_EQ(log.lines(), std::vector<std::string>());

  waiting.clear();
  running = budget.take(kBudget);
  open_in_fake_process = 96;
  for (int i = 0; i < 3; ++i) wait_for_a_handle();
  const std::vector<std::string> said = {
      "Too many open files: waiting up to 20 s for one to come free"};
  // Said while all three wait: a hang guard ends the loop after a minute.
  for (const auto give_up = Clock::now() + 60s; log.lines().empty() && Clock::now() < give_up;) {
    std::this_thread::yield();
  }
  EXPECT_EQ(log.lines(), said);
  EXPECT_EQ(budget.waiters(), 3u);

  open_in_fake_process = 0;
  running.reset();
  for (auto& request : waiting) EXPECT_EQ(request.get().count(), 8u);
  EXPECT_EQ(log.lines(), said);
  EXPECT_EQ(budget.shortages(), 0u);
}

}  // namespace
}  // namespace tarvelin::http
