// Which connections a client's requests travel on, counted by the server that accepts them.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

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

// In a process whose limit lets a few handles run at once, many threads send through one pool
// to a server that takes a moment: a handle given back goes on to the next in line with its
// connection, so the server sees about as many connections as handles ran at once, not one a
// request. Runs in a process of its own, which sets the limit.
TEST(ConnectionReuseTest, AHandleHandedOnKeepsItsConnection) {
  constexpr rlim_t kLimit = 32;
  constexpr int kThreads = 16;
  constexpr int kRequestsEach = 4;
  if (const auto plan = testing::child_plan()) {
    const rlimit limit{kLimit, kLimit};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    {
      const HttpClient client = build();
      std::vector<std::thread> senders;
      for (int t = 0; t < kThreads; ++t) {
        senders.emplace_back([&] {
          for (int i = 0; i < kRequestsEach; ++i) {
            expect_page(client.send(Request::get(*plan)), Request::Method::kGet);
          }
        });
      }
      for (std::thread& sender : senders) sender.join();
    }
    // With the pool gone, every descriptor its handles held is closed and counted back.
    EXPECT_EQ(DescriptorBudget::process().held(), 0u);
    testing::exit_child();
  }
  RawHttpServer server([](std::string_view method, std::string_view target) {
    std::this_thread::sleep_for(20ms);
    return site(method, target);
  });
  testing::TempDir dir;
  ASSERT_EQ(testing::run_in_child(server.url("/page"), dir.file("output")), 0)
      << testing::TempDir::read(dir.file("output"));
  EXPECT_EQ(server.request_count(), std::size_t{kThreads * kRequestsEach});
  // The limit's budget holds eight new handles for this server at once.
  EXPECT_LE(server.accepted_connections(), 10u);
}

}  // namespace
}  // namespace tarvelin::http
