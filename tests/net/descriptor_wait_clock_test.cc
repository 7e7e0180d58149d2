// The waits of one shortage of descriptors run on one clock, which runs only while nothing of the
// process finds room: a wait that begins while another waits ends with the first's when nothing
// finds room, and goes on as long as something does (a wait that finds room, a request that
// completes), so that a stream of short shortages ends no wait and a lasting one ends them all
// within the longest wait. One that comes after a wait ended in vain gives up at once until there
// is room for what that one waited for, however many smaller attempts find room meanwhile.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "quarnel/http/descriptor_budget.h"
#include "support/log_lines.h"

namespace tarvelin::http {
namespace {

using namespace std::chrono_literals;
using WaitClock = std::chrono::steady_clock;

std::size_t clock_test_limit() noexcept { return 96; }

// The fake process holds nothing it counts, and has room for as many descriptors at once as
// `free_in_fake_process` says.
std::atomic<std::size_t> free_in_fake_process{0};
std::optional<std::size_t> clock_test_open_count() noexcept { return 0; }
int clock_test_room(std::size_t count) noexcept {
  return count <= free_in_fake_process.load() ? 0 : EMFILE;
}

class DescriptorWaitClockTest : public ::testing::Test {
 protected:
  void SetUp() override { free_in_fake_process = 0; }

  // Whether `count` wait for descriptors within a few seconds.
  bool sockets_wait(std::size_t count) {
    const WaitClock::time_point give_up = WaitClock::now() + 5s;
    while (budget.sockets_waiting() != count) {
      if (WaitClock::now() > give_up) return false;
      std::this_thread::yield();
    }
    return true;
  }

  const LogLines log;
  DescriptorBudget budget{&clock_test_limit, &clock_test_open_count, &clock_test_room};
};

// A lookup's wait (three at once) begins while a socket's (one) waits, and nothing finds room: the
// lookup's wait ends with the socket's, whatever its own longest. Each waiting its own, the
// crawl's waits, begun one after another, ran 30 s each past its first wait line.
TEST_F(DescriptorWaitClockTest, AWaitBegunLaterInTheShortageEndsWithTheFirst) {
  const WaitClock::time_point start = WaitClock::now();
  auto socket = std::async(std::launch::async, [&] { return budget.await_room(1, 4s); });
  ASSERT_TRUE(sockets_wait(1));
  auto lookup = std::async(std::launch::async, [&] { return budget.await_room(3, 60s); });
  ASSERT_TRUE(sockets_wait(2));
  // A hang guard: the lookup's own wait would last a minute.
  ASSERT_EQ(lookup.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(socket.get(), EMFILE);
  EXPECT_EQ(lookup.get(), EMFILE);
  EXPECT_GE(WaitClock::now(), start + 4s);
}

// Room for the socket comes while the lookup waits: the run of waits ends, and the lookup's wait,
// which finds no room, goes on with a clock of its own from then. On the first's clock it ended
// with the socket's wait, the process having found room a moment before.
TEST_F(DescriptorWaitClockTest, AWaitThatFindsRoomEndsTheRun) {
  const WaitClock::time_point start = WaitClock::now();
  auto socket = std::async(std::launch::async, [&] { return budget.await_room(1, 4s); });
  ASSERT_TRUE(sockets_wait(1));
  auto lookup = std::async(std::launch::async, [&] { return budget.await_room(3, 4s); });
  ASSERT_TRUE(sockets_wait(2));
  std::this_thread::sleep_until(start + 1s);
  free_in_fake_process = 1;
  const WaitClock::time_point room = WaitClock::now();
  EXPECT_EQ(socket.get(), 0);
  // A hang guard.
  ASSERT_EQ(lookup.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(lookup.get(), EMFILE);
  EXPECT_GE(WaitClock::now(), room + 4s);
  EXPECT_EQ(budget.shortages(), 1u);
}

// A request that completes is room the process found: a wait goes on while requests complete, and
// ends within its longest after the last.
TEST_F(DescriptorWaitClockTest, ARequestThatCompletesEndsTheRun) {
  const WaitClock::time_point start = WaitClock::now();
  auto socket = std::async(std::launch::async, [&] { return budget.await_room(1, 2s); });
  ASSERT_TRUE(sockets_wait(1));
  WaitClock::time_point completed = start;
  while (WaitClock::now() < start + 5s) {
    budget.request_completed();
    completed = WaitClock::now();
    std::this_thread::sleep_for(300ms);
  }
  // A hang guard.
  ASSERT_EQ(socket.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(socket.get(), EMFILE);
  EXPECT_GE(WaitClock::now(), completed + 2s);
  EXPECT_EQ(budget.shortages(), 1u);
}

// Three wait in turn for descriptors a host frees one at a time, every 0.4 s, so that one of them
// always waits: each is served, however long the stream lasts, the shortage is said once, and once
// the host frees no more the waits end in vain within their longest. On one clock from the first
// wait, they all ended in vain 2 s after it.
TEST_F(DescriptorWaitClockTest, AStreamOfShortShortagesEndsNoWait) {
  std::atomic<std::size_t> freed{0};
  const auto take_one = [&freed] {
    std::size_t free = freed.load();
    while (free > 0) {
      if (freed.compare_exchange_weak(free, free - 1)) return 0;
    }
    return EMFILE;
  };
  std::atomic<std::size_t> served{0};
  std::vector<std::future<int>> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.push_back(std::async(std::launch::async, [&] {
      int error = 0;
      while ((error = budget.await_room(take_one, 2s)) == 0) ++served;
      return error;
    }));
  }
  ASSERT_TRUE(sockets_wait(3));
  const WaitClock::time_point start = WaitClock::now();
  std::size_t given = 0;
  WaitClock::time_point last_given = start;
  while (WaitClock::now() < start + 6s) {
    std::this_thread::sleep_for(400ms);
    ++freed;
    ++given;
    last_given = WaitClock::now();
  }
  for (std::future<int>& waiter : waiters) {
    // A hang guard.
    ASSERT_EQ(waiter.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(waiter.get(), EMFILE);
  }
  EXPECT_GE(WaitClock::now(), last_given + 2s);
  EXPECT_EQ(served.load() + freed.load(), given);
  EXPECT_EQ(log.lines(), std::vector<std::string>{
                             "Too many open files: waiting up to 2 s for one to come free"});
}

// A lookup's wait ends in vain. Sockets find room after it, one at a time, but no lookup would:
// the next lookup's wait gives up at once, until room for three comes. Ended by any room seen,
// the stranding let every later wait of a crawl that had stopped run its own 30 s.
TEST_F(DescriptorWaitClockTest, AWaitInVainEndsTheNextUntilThereIsRoomForWhatItWaitedFor) {
  free_in_fake_process = 1;
  EXPECT_EQ(budget.await_room(3, 300ms), EMFILE);
  EXPECT_EQ(budget.shortages(), 1u);

  const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(null, 0);
  const DescriptorBudget::Opened socket =
      budget.open_socket([null] { return ::fcntl(null, F_DUPFD_CLOEXEC, 0); });
  ::close(null);
  ASSERT_GE(socket.descriptor, 0);
  budget.close_socket(socket.descriptor);

  const WaitClock::time_point asked = WaitClock::now();
  EXPECT_EQ(budget.await_room(3, 20s), EMFILE);
  // A hang guard and more: waiting would take 20 s.
  EXPECT_LT(WaitClock::now(), asked + 5s);
  EXPECT_EQ(budget.shortages(), 2u);

  free_in_fake_process = 3;
  EXPECT_EQ(budget.await_room(3, 20s), 0);
  free_in_fake_process = 1;
  EXPECT_EQ(budget.await_room(1, 20s), 0);
  EXPECT_EQ(budget.shortages(), 2u);
}

// A crawl that begins after a wait ended in vain waits out a passing shortage of its own: the
// stranding of the crawl before it is no end for its waits.
TEST_F(DescriptorWaitClockTest, ACrawlBegunAfterAWaitInVainWaitsForRoom) {
  free_in_fake_process = 1;
  EXPECT_EQ(budget.await_room(3, 300ms), EMFILE);
  budget.begin_afresh();

  auto lookup = std::async(std::launch::async, [&] { return budget.await_room(3, 60s); });
  ASSERT_TRUE(sockets_wait(1));
  free_in_fake_process = 3;
  // A hang guard: the lookup's own deadline is a minute away.
  ASSERT_EQ(lookup.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(lookup.get(), 0);
  EXPECT_EQ(budget.shortages(), 1u);
}

}  // namespace
}  // namespace tarvelin::http
