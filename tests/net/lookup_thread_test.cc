// A name lookup whose thread cannot start is no shortage of descriptors: the request tries it
// again after a pause, so that a cap on threads that refuses now and then loses no request, and
// one that refuses past the client's longest wait fails the request with its own cause ("no
// thread could be started"), counted as a shortage of threads and never of descriptors. The
// lookup stands in for the system's, so that only the thread's start is refused.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "base/thread_start.h"
#include "quarnel/http/descriptor_budget.h"
#include "quarnel/http/http_client.h"
#include "quarnel/http/thread_shortage.h"
#include "quarnel/net_guard/host_lookup.h"
#include "support/http_server.h"

namespace tarvelin::http {
namespace {

using namespace std::chrono_literals;

struct ThreadCase {
  const char* name;
  // Of every `period` starts of a lookup's thread, the first `refused` are refused (EAGAIN);
  // a period of 0 refuses every start.
  std::size_t refused;
  std::size_t period;
  // Requests, each for a name of its own.
  std::size_t requests;
  bool answered;
};

void PrintTo(const ThreadCase& c, std::ostream* out) { *out << c.name; }

class LookupThreadTest : public ::testing::TestWithParam<ThreadCase> {};

TEST_P(LookupThreadTest, ARefusedThreadIsTriedAgainAndSaidAsNoThread) {
  const ThreadCase& c = GetParam();
  testing::TestHttpServer server;
  server.route("GET", "/", testing::Response::html("found"));
  ThreadShortage::process().begin_afresh();
  auto starts = std::make_shared<std::atomic<std::size_t>>(0);
  const base::ThreadStarter refusing = [starts, c](std::function<void()> body) {
    const std::size_t start = (*starts)++;
    if (c.period == 0 || start % c.period < c.refused) return base::StartedThread{{}, EAGAIN};
    return base::start_thread(std::move(body));
  };
  const auto lookup = std::make_shared<const net_guard::BoundedLookup>(
      [](const std::string&) {
        return net_guard::LookupAnswer{{*net_guard::IpAddress::parse("127.0.0.1")}, "", true};
      },
      refusing);
  constexpr auto kWait = 1s;
  auto built = HttpClientBuilder().timeout(5s).descriptor_wait(kWait).host_lookup(lookup).build();
  ASSERT_TRUE(built.ok());
  const std::uint64_t descriptor_shortages = DescriptorBudget::process().shortages();
  const std::uint64_t thread_shortages = ThreadShortage::process().shortages();

  for (std::size_t i = 0; i < c.requests; ++i) {
    const std::string url =
        "http://name" + std::to_string(i) + ".test:" + std::to_string(server.port()) + "/";
    const auto answer = built.value().send(Request::get(url));
    if (c.answered) {
      ASSERT_TRUE(answer.ok()) << answer.error().message();
      EXPECT_EQ(answer->head.status, 200);
      continue;
    }
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().message(), "error sending request for url (" + url +
                                            "): no thread could be started: Resource "
                                            "temporarily unavailable");
    EXPECT_TRUE(answer.error().is_thread_shortage());
    EXPECT_FALSE(answer.error().is_descriptor_shortage());
  }
  EXPECT_EQ(server.request_count(), c.answered ? c.requests : 0u);
  EXPECT_EQ(DescriptorBudget::process().shortages(), descriptor_shortages);
  if (c.answered) {
    EXPECT_EQ(ThreadShortage::process().shortages(), thread_shortages);
    EXPECT_EQ(*starts, c.requests * c.period);
  } else {
    // Tried as often as the pause allows within the wait, and counted once for the first request;
    // the next gives up at once.
    EXPECT_GT(ThreadShortage::process().shortages(), thread_shortages);
    EXPECT_EQ(*starts, kWait / DescriptorBudget::kRetryPause + 2);
  }
  ThreadShortage::process().begin_afresh();
}

INSTANTIATE_TEST_SUITE_P(Lookups, LookupThreadTest,
                         ::testing::Values(ThreadCase{"NeverRefused", 0, 1, 3, true},
                                           ThreadCase{"RefusedNowAndThen", 1, 2, 4, true},
                                           ThreadCase{"RefusedThreeTimesInARow", 3, 4, 2, true},
                                           ThreadCase{"RefusedForGood", 0, 0, 2, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvelin::http
