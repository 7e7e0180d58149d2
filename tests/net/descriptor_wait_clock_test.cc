// The waits of one shortage of descriptors run on one clock: a wait that begins while another
// waits ends with the first's, whatever its own deadline, and one that comes after a wait ended
// in vain gives up at once until there is room for what that one waited for, however many
// smaller attempts find room meanwhile.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <future>
#include <optional>
#include <thread>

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

// A lookup's wait (three at once) begins while a socket's (one) waits; room for the socket comes,
// and the shortage goes on for the lookup, which then waits no longer than the socket's wait
// would have lasted. Each waiting its own deadline, the crawl's waits, begun one after another,
// ran 30 s each past its first wait line.
TEST_F(DescriptorWaitClockTest, AWaitBegunLaterInTheShortageEndsWithTheFirst) {
  const WaitClock::time_point start = WaitClock::now();
  auto socket = std::async(std::launch::async, [&] { return budget.await_room(1, start + 4s); });
  ASSERT_TRUE(sockets_wait(1));
  auto lookup =
      std::async(std::launch::async, [&] { return budget.await_room(3, WaitClock::now() + 60s); });
  ASSERT_TRUE(sockets_wait(2));
  free_in_fake_process = 1;
  EXPECT_EQ(socket.get(), 0);
  // A hang guard: the lookup's own deadline is a minute away.
  ASSERT_EQ(lookup.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(lookup.get(), EMFILE);
  EXPECT_GE(WaitClock::now(), start + 4s);
  EXPECT_EQ(budget.shortages(), 1u);
}

// A lookup's wait ends in vain. Sockets find room after it, one at a time, but no lookup would:
// the next lookup's wait gives up at once, until room for three comes. Ended by any room seen,
// the stranding let every later wait of a crawl that had stopped run its own 30 s.
TEST_F(DescriptorWaitClockTest, AWaitInVainEndsTheNextUntilThereIsRoomForWhatItWaitedFor) {
  free_in_fake_process = 1;
  EXPECT_EQ(budget.await_room(3, WaitClock::now() + 300ms), EMFILE);
  EXPECT_EQ(budget.shortages(), 1u);

  const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(null, 0);
  const DescriptorBudget::Opened socket =
      budget.open_socket([null] { return ::fcntl(null, F_DUPFD_CLOEXEC, 0); });
  ::close(null);
  ASSERT_GE(socket.descriptor, 0);
  budget.close_socket(socket.descriptor);

  const WaitClock::time_point asked = WaitClock::now();
  EXPECT_EQ(budget.await_room(3, asked + 20s), EMFILE);
  // A hang guard and more: waiting would take 20 s.
  EXPECT_LT(WaitClock::now(), asked + 5s);
  EXPECT_EQ(budget.shortages(), 2u);

  free_in_fake_process = 3;
  EXPECT_EQ(budget.await_room(3, WaitClock::now() + 20s), 0);
  free_in_fake_process = 1;
  EXPECT_EQ(budget.await_room(1, WaitClock::now() + 20s), 0);
  EXPECT_EQ(budget.shortages(), 2u);
}

// A crawl that begins after a wait ended in vain waits out a passing shortage of its own: the
// stranding of the crawl before it is no end for its waits.
TEST_F(DescriptorWaitClockTest, ACrawlBegunAfterAWaitInVainWaitsForRoom) {
  free_in_fake_process = 1;
  EXPECT_EQ(budget.await_room(3, WaitClock::now() + 300ms), EMFILE);
  budget.begin_afresh();

  auto lookup =
      std::async(std::launch::async, [&] { return budget.await_room(3, WaitClock::now() + 60s); });
  ASSERT_TRUE(sockets_wait(1));
  free_in_fake_process = 3;
  // A hang guard: the lookup's own deadline is a minute away.
  ASSERT_EQ(lookup.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(lookup.get(), 0);
  EXPECT_EQ(budget.shortages(), 1u);
}

}  // namespace
}  // namespace tarvelin::http
