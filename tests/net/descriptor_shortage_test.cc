// A client in a process that has no descriptor left for a new connection: the connections its
// pool keeps are closed to make room, and with none to close, the request waits for one until
// the longest wait its client allows and then fails with an error that names the process's limit
// rather than the server. In a process whose host holds all but a few descriptors, requests wait
// their turn and none fails; a connection that is refused or reset there fails as it does with
// descriptors to spare, once. Each case runs in a process of its own, whose descriptors it uses
// up.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <sys/time.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/unique_fd.h"
#include "quarnel/http/descriptor_budget.h"
#include "quarnel/http/http_client.h"
#include "quarnel/i18n/translate.h"
#include "support/held_descriptors.h"
#include "support/http_server.h"
#include "support/own_network_namespace.h"
#include "support/raw_http_server.h"
#include "support/temp_dir.h"
#include "support/test_in_child.h"

namespace tarvelin::http {
namespace {

using namespace std::chrono_literals;

constexpr rlim_t kLimit = 64;

HttpClient client_keeping(
    std::size_t max_idle, std::chrono::milliseconds timeout = HttpClientBuilder::kDefaultTimeout,
    std::chrono::milliseconds descriptor_wait = DescriptorBudget::kLongestWait) {
  auto client = HttpClientBuilder()
                    .no_proxy()
                    .pool_max_idle(max_idle)
                    .timeout(timeout)
                    .descriptor_wait(descriptor_wait)
                    .build();
  EXPECT_TRUE(client.ok());
  return std::move(client).value();
}

// Runs the current test's child part under the limit; the test process checks its status.
void expect_child_passes(const std::string& plan) {
  testing::TempDir dir;
  EXPECT_EQ(testing::run_in_child(plan, dir.file("output")), 0)
      << testing::TempDir::read(dir.file("output"));
}

struct KeptConnections {
  const char* name;
  // Requests sent at once before the descriptors run out; each leaves its handle idle in the
  // pool with its connection. The request after them takes one of these handles; the others'
  // connections are closed from within its transfer.
  int senders;
};

void PrintTo(const KeptConnections& kept, std::ostream* out) { *out << kept.name; }

class DescriptorShortageTest : public ::testing::TestWithParam<KeptConnections> {};

TEST_P(DescriptorShortageTest, KeptConnectionsAreClosedToOpenANewOne) {
  if (const auto plan = testing::child_plan()) {
    std::istringstream fields(*plan);
    std::string kept_url, new_url;
    fields >> kept_url >> new_url;
    const rlimit limit{kLimit, kLimit};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    const HttpClient client = client_keeping(4);
    std::vector<std::thread> senders;
    for (int i = 0; i < GetParam().senders; ++i) {
      senders.emplace_back([&] { EXPECT_TRUE(client.send(Request::get(kept_url)).ok()); });
    }
    for (std::thread& sender : senders) sender.join();
    {
      const std::vector<base::UniqueFd> held = testing::hold_descriptors_leaving(0);
      const auto answer = client.send(Request::get(new_url));
      ASSERT_TRUE(answer.ok()) << answer.error().message();
      EXPECT_EQ(answer->head.status, 200);
    }
    testing::exit_child();
  }
  // The senders' requests overlap, so each takes a handle of its own.
  testing::TestHttpServer kept;
  kept.route("GET", "/", testing::Response::html("kept").after(200ms));
  testing::TestHttpServer other;
  other.route("GET", "/", testing::Response::html("new"));
  expect_child_passes(kept.url("/") + ' ' + other.url("/"));
}

INSTANTIATE_TEST_SUITE_P(Kept, DescriptorShortageTest,
                         ::testing::Values(KeptConnections{"InTheHandleTheRequestTakes", 1},
                                           KeptConnections{"InOtherHandlesToo", 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DescriptorShortageErrorTest, NamesTheLimitWhenNothingCanBeClosed) {
  if (const auto plan = testing::child_plan()) {
    const rlimit limit{kLimit, kLimit};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    const HttpClient client = client_keeping(0, HttpClientBuilder::kDefaultTimeout, 300ms);
    // The sanitizers check a virtual call with a descriptor of their own the first time they
    // meet its type: the log's catalogue, which says the wait, is built while descriptors are
    // free.
    static_cast<void>(translate("log.descriptor_shortage_wait"));
    {
      const std::vector<base::UniqueFd> held = testing::hold_descriptors_leaving(0);
      const auto answer = client.send(Request::get(*plan));
      ASSERT_FALSE(answer.ok());
      EXPECT_EQ(answer.error().kind(), HttpError::Kind::kRequest);
      EXPECT_TRUE(answer.error().is_descriptor_shortage());
      EXPECT_EQ(answer.error().message(),
                "error sending request for url (" + *plan +
                    "): too many open files: all 64 descriptors this process may hold are in use");
    }
    testing::exit_child();
  }
  testing::TestHttpServer server;
  server.route("GET", "/", testing::Response::html("never asked"));
  expect_child_passes(server.url("/"));
  EXPECT_EQ(server.request_count(), 0u);
}

// The host holds all but 16 of 1,024 descriptors, and 64 threads send at once to a server that
// takes 50 ms, each request with a time-out of 250 ms. Only as many transfers run as the
// free descriptors serve; the others wait for their turn without their time-out running, so
// every request is answered. A budget blind to what the host holds lets all of them run, and
// sockets that wait too long for a descriptor fail.
TEST(DescriptorShortageHostTest, EveryRequestIsAnsweredWhenTheHostHoldsAllButSixteen) {
  constexpr rlim_t kHostLimit = 1024;
  constexpr int kThreads = 64;
  if (const auto plan = testing::child_plan()) {
    const rlimit limit{kHostLimit, kHostLimit};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    // The sanitizers check a virtual call with a descriptor of their own the first time they
    // meet its type: the log's catalogue, which says a wait, is built while descriptors are free.
    // A request may begin to wait for a handle in a moment when none is.
    static_cast<void>(translate("log.descriptor_shortage_wait"));
    {
      const HttpClient client = client_keeping(32, 250ms);
      const std::vector<base::UniqueFd> hosts_own = testing::hold_descriptors_leaving(16);
      std::vector<std::thread> senders;
      for (int t = 0; t < kThreads; ++t) {
        senders.emplace_back([&] {
          const auto answer = client.send(Request::get(*plan));
          EXPECT_TRUE(answer.ok()) << answer.error().message();
        });
      }
      for (std::thread& sender : senders) sender.join();
    }
    // With the pool gone, every descriptor its handles held is closed and counted back.
    EXPECT_EQ(DescriptorBudget::process().held(), 0u);
    testing::exit_child();
  }
  testing::TestHttpServer server;
  server.route("GET", "/", testing::Response::html("slow").after(50ms));
  expect_child_passes(server.url("/"));
  EXPECT_EQ(server.request_count(), std::size_t{kThreads});
}

// How a connection fails by itself, whatever the descriptors free.
enum class OwnFailure {
  // Nothing listens at the port: in a network namespace of the child's own, where the kernel
  // counts the connections it tries.
  kRefused,
  // The server reads the request and resets the connection; it counts the connections.
  kReset,
};

struct FailingConnection {
  const char* name;
  OwnFailure failure;
  // Descriptors the host program leaves the process.
  std::size_t left_free;
};

void PrintTo(const FailingConnection& failing, std::ostream* out) { *out << failing.name; }

// The error as it reads whenever it comes: curl names the milliseconds a connection took.
std::string without_duration(const std::string& message) {
  static const std::regex duration(" after [0-9]+ ms");
  return std::regex_replace(message, duration, "");
}

double cpu_seconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

class FailingConnectionTest : public ::testing::TestWithParam<FailingConnection> {};

// A connection that is refused or reset while the host holds all but one, two or three
// descriptors fails at once with the error it has with descriptors to spare, tried once: a
// failure is a shortage only where the call that failed met one. Taken for a shortage by the
// count of a lookup's three descriptors made after it, while the retry waited for one, it was
// tried again as fast as it failed, without end and without a word: hundreds of thousands of
// connections a minute, at full speed.
TEST_P(FailingConnectionTest, FailsAtOnceWithItsOwnErrorTriedOnce) {
  const FailingConnection& c = GetParam();
  if (const auto plan = testing::child_plan()) {
    if (c.failure == OwnFailure::kRefused) {
      ASSERT_EQ(testing::enter_own_network_namespace(), "");
    }
    const rlimit limit{kLimit, kLimit};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    const HttpClient client = client_keeping(0);
    // The sanitizers check a virtual call with a descriptor of their own the first time they
    // meet its type: the log's catalogue, which says a wait, is built while descriptors are free.
    static_cast<void>(translate("log.descriptor_shortage_wait"));
    const auto spared = client.send(Request::get(*plan));
    ASSERT_FALSE(spared.ok());
    const std::optional<std::uint64_t> tried_before = testing::tcp_connections_tried();
    const double cpu_before = cpu_seconds();
    // The request runs on a thread of its own, so that one tried again without end cannot hang
    // the test. The thread begins and ends while descriptors are free: the sanitizers check its
    // type with one.
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false;
    std::optional<HttpResult<Response>> answer;
    std::thread sender([&] {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return holding; });
      lock.unlock();
      auto sent = client.send(Request::get(*plan));
      lock.lock();
      answer.emplace(std::move(sent));
      changed.notify_all();
      changed.wait(lock, [&] { return !holding; });
    });
    {
      std::vector<base::UniqueFd> hosts_own = testing::hold_descriptors_leaving(c.left_free);
      std::unique_lock lock(mutex);
      holding = true;
      changed.notify_all();
      if (!changed.wait_for(lock, 60s, [&] { return answer.has_value(); })) {
        ADD_FAILURE() << "the request still runs after 60 s";
        testing::exit_child();
      }
      hosts_own.clear();
      holding = false;
      changed.notify_all();
    }
    sender.join();
    EXPECT_LT(cpu_seconds() - cpu_before, 5.0);
    ASSERT_FALSE(answer->ok());
    EXPECT_FALSE(answer->error().is_descriptor_shortage());
    EXPECT_EQ(answer->error().kind(), spared.error().kind());
    EXPECT_EQ(without_duration(answer->error().message()),
              without_duration(spared.error().message()));
    if (c.failure == OwnFailure::kRefused) {
      const std::optional<std::uint64_t> tried_after = testing::tcp_connections_tried();
      ASSERT_TRUE(tried_before && tried_after);
      EXPECT_EQ(*tried_after - *tried_before, 1u);
    }
    testing::exit_child();
  }
  // The refused connection's port is one where nothing listens in the child's own namespace.
  testing::RawHttpServer resetting([](std::string_view, std::string_view) {
    testing::RawAnswer reset;
    reset.reset = true;
    return reset;
  });
  expect_child_passes(c.failure == OwnFailure::kRefused ? std::string("http://127.0.0.1:9/")
                                                        : resetting.url("/"));
  // With descriptors to spare, then short of them.
  if (c.failure == OwnFailure::kReset) {
    EXPECT_EQ(resetting.accepted_connections(), 2u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Failing, FailingConnectionTest,
    ::testing::Values(FailingConnection{"RefusedWithOneFree", OwnFailure::kRefused, 1},
                      FailingConnection{"RefusedWithTwoFree", OwnFailure::kRefused, 2},
                      FailingConnection{"RefusedWithThreeFree", OwnFailure::kRefused, 3},
                      FailingConnection{"ResetWithOneFree", OwnFailure::kReset, 1},
                      FailingConnection{"ResetWithTwoFree", OwnFailure::kReset, 2},
                      FailingConnection{"ResetWithThreeFree", OwnFailure::kReset, 3}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvelin::http
