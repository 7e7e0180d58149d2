// Which connections a client's requests travel on, counted by the server that accepts them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <latch>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/open_descriptors.h"
#include "base/unique_fd.h"
#include "quarnel/http/connection_pool.h"
#include "quarnel/http/descriptor_budget.h"
#include "quarnel/http/http_client.h"
#include "support/raw_http_server.h"
#include "support/temp_dir.h"
#include "support/test_in_child.h"

namespace tarvelin::http {
namespace {

using namespace std::chrono_literals;
using testing::RawAnswer;
using testing::RawHttpServer;

// A keep-alive site: /moved redirects to /page, every other path is a small page.
RawAnswer site(std::string_view method, std::string_view target) {
  if (target == "/moved") {
    return {"HTTP/1.1 301 Moved Permanently\r\nLocation: /page\r\nContent-Length: 0\r\n\r\n"};
  }
  const std::string head =
      "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 4\r\n\r\n";
  return {method == "HEAD" ? head : head + "page"};
}

HttpClient build(HttpClientBuilder builder = HttpClientBuilder()) {
  auto client = builder.no_proxy().build();
  EXPECT_TRUE(client.ok());
  return std::move(client).value();
}

void expect_page(const HttpResult<Response>& result, Request::Method method) {
  ASSERT_TRUE(result.ok()) << result.error().message();
  EXPECT_EQ(result.value().head.status, 200);
  EXPECT_EQ(result.value().body, method == Request::Method::kHead ? "" : "page");
}

// HEAD then GET of each page as the crawler asks, a redirect chain, and a second client on the
// same pool: one connection carries them all.
TEST(ConnectionReuseTest, SequentialRequestsShareOneConnection) {
  RawHttpServer server(&site);
  const HttpClient client = build();
  for (int i = 0; i < 5; ++i) {
    const std::string url = server.url("/page" + std::to_string(i));
    expect_page(client.send(Request::head(url)), Request::Method::kHead);
    expect_page(client.send(Request::get(url)), Request::Method::kGet);
  }
  expect_page(client.send(Request::get(server.url("/moved"))), Request::Method::kGet);
  const HttpClient sibling = build(HttpClientBuilder().connection_pool(client.connection_pool()));
  expect_page(sibling.send(Request::get(server.url("/page"))), Request::Method::kGet);
  EXPECT_EQ(server.request_count(), 13u);
  EXPECT_EQ(server.accepted_connections(), 1u);
}

// Threads sending at once each hold a connection of their own while they send, and take an
// idle one afterwards.
TEST(ConnectionReuseTest, ConcurrentSendersReuseConnections) {
  RawHttpServer server(&site);
  const HttpClient client = build();
  constexpr int kThreads = 4;
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([&] {
      for (int i = 0; i < 10; ++i) {
        expect_page(client.send(Request::get(server.url("/page"))), Request::Method::kGet);
      }
    });
  }
  for (std::thread& sender : senders) sender.join();
  EXPECT_EQ(server.request_count(), 40u);
  EXPECT_LE(server.accepted_connections(), std::size_t{kThreads});
}

// A pool that keeps nothing idle closes each connection after its request; a connection idle
// for longer than the pool's idle time-out is not used again.
TEST(ConnectionReuseTest, ThePoolKeepsConnectionsOnlyWithinItsLimits) {
  RawHttpServer unkept(&site);
  const HttpClient keeps_none = build(HttpClientBuilder().pool_max_idle(0));
  for (int i = 0; i < 3; ++i) {
    expect_page(keeps_none.send(Request::get(unkept.url("/page"))), Request::Method::kGet);
  }
  EXPECT_EQ(unkept.accepted_connections(), 3u);

  RawHttpServer expiring(&site);
  const HttpClient short_lived = build(HttpClientBuilder().pool_idle_timeout(0s));
  expect_page(short_lived.send(Request::get(expiring.url("/page"))), Request::Method::kGet);
  // curl counts idle time in whole seconds: past one, a zero time-out has run out.
  std::this_thread::sleep_for(1100ms);
  expect_page(short_lived.send(Request::get(expiring.url("/page"))), Request::Method::kGet);
  EXPECT_EQ(expiring.accepted_connections(), 2u);
}

// A kept connection that the server closes before answering gets the request once more, on a
// new connection.
TEST(ConnectionReuseTest, ARequestOnAConnectionClosedUnderItIsSentAgain) {
  std::atomic<bool> dropped{false};
  RawHttpServer server([&](std::string_view method, std::string_view target) {
    if (target == "/dropped-once" && !dropped.exchange(true)) return RawAnswer{"", true};
    return site(method, target);
  });
  const HttpClient client = build();
  expect_page(client.send(Request::get(server.url("/first"))), Request::Method::kGet);
  expect_page(client.send(Request::get(server.url("/dropped-once"))), Request::Method::kGet);
  EXPECT_EQ(server.request_count(), 3u);
  EXPECT_EQ(server.accepted_connections(), 2u);
}

// A handle given back while others wait in line for one goes on to the first of them with its
// connection. In a process whose limit has room for one handle at a time, many threads send
// through one pool; the server holds the first request until every other sender waits in line,
// so from then on each handle given back is handed on. All the requests travel on the first
// sender's connection, however the threads are scheduled. Runs in a process of its own, which
// sets the limit.
TEST(ConnectionReuseTest, AHandleHandedOnKeepsItsConnection) {
  constexpr std::size_t kThreads = 16;
  if (const auto plan = testing::child_plan()) {
    std::istringstream lines(*plan);
    std::string url, warm_up_url, go_path;
    std::getline(lines, url);
    std::getline(lines, warm_up_url);
    std::getline(lines, go_path);
    // Opened before the limit is set: the word to the server costs no descriptor later.
    const base::UniqueFd go(::open(go_path.c_str(), O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(go.valid());
    rlimit original{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
    DescriptorBudget& budget = DescriptorBudget::process();
    {
      const HttpClient client = build();
      // The sanitizers check a virtual call with descriptors of their own the first time they
      // meet its type: a request (to another server, on a handle that closes after it), and the
      // senders' start and end, come while the soft limit is the original one.
      expect_page(build(HttpClientBuilder().pool_max_idle(0)).send(Request::get(warm_up_url)),
                  Request::Method::kGet);
      std::latch started(kThreads);
      std::latch limited(1);
      std::latch sent(kThreads);
      std::latch restored(1);
      std::vector<std::thread> senders;
      for (std::size_t t = 0; t < kThreads; ++t) {
        senders.emplace_back([&] {
          started.count_down();
          limited.wait();
          expect_page(client.send(Request::get(url)), Request::Method::kGet);
          sent.count_down();
          restored.wait();
        });
      }
      started.wait();
      // Four free: a new handle's charge (its wake-up pair and a socket) fits once, not twice.
      const std::optional<std::size_t> open = base::open_descriptor_count();
      const rlimit limit{open.value_or(0) + 4, original.rlim_max};
      const bool set = open.has_value() && ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
      EXPECT_TRUE(set);
      limited.count_down();
      // One sender has the handle (its wake-up pair is held) and the others wait in line.
      const auto deadline = std::chrono::steady_clock::now() + 60s;
      while (set && !(budget.waiters() == kThreads - 1 && budget.held() > 0) &&
             std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
      }
      EXPECT_EQ(budget.waiters(), kThreads - 1);
      EXPECT_EQ(::write(go.get(), "go", 2), 2);
      sent.wait();
      EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &original), 0);
      restored.count_down();
      for (std::thread& sender : senders) sender.join();
    }
    // With the pool gone, every descriptor its handles held is closed and counted back.
    EXPECT_EQ(budget.held(), 0u);
    testing::exit_child();
  }
  testing::TempDir dir;
  const std::filesystem::path go = dir.write("go", "");
  std::atomic<bool> first{true};
  RawHttpServer server([&](std::string_view method, std::string_view target) {
    if (first.exchange(false)) {
      const auto deadline = std::chrono::steady_clock::now() + 60s;
      while (testing::TempDir::read(go).empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
      }
    }
    return site(method, target);
  });
  RawHttpServer warm_up(&site);
  const std::string plan = server.url("/page") + '\n' + warm_up.url("/page") + '\n' + go.string();
  ASSERT_EQ(testing::run_in_child(plan, dir.file("output")), 0)
      << testing::TempDir::read(dir.file("output"));
  EXPECT_EQ(server.request_count(), kThreads);
  EXPECT_EQ(server.accepted_connections(), 1u);
}

}  // namespace
}  // namespace tarvelin::http
