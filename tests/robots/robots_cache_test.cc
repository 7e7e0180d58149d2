/*
 * Exercises the robots.txt cache mostly against a loopback server, judging it by the verdict, the
 * number of requests the server saw and the lines logged. The first ask for an origin loads its
 * robots.txt, and later asks for that origin reuse the rules or the failure, except after a
 * shortage of descriptors. Log lines arrive through a process-wide callback that appends to one
 * locked list, which is emptied before each fixture test. Two tests replace the fetch function to
 * produce failures directly, and the plain tests check the URL and delay text helpers without a
 * cache.
 */
#include "quarnel/crawler/robots_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/url.h"
#include "quarnel/crawler/robots_load.h"
#include "quarnel/log/log_sink.h"
#include "support/http_server.h"

namespace tarvelin::crawler {
namespace {

using testing::Response;
using testing::TestHttpServer;

// The log callback is a plain function with no object to write to, so the mutex and the list are
// function statics, built on first use and shared by the tests of the process.
std::mutex& lines_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<std::string>& lines() {
  static std::vector<std::string> recorded;
  return recorded;
}

// Copies the text at once, so a recorded line doesn't depend on the caller's buffer. The lock is
// needed because fetches may log from several threads.
void record(const char* message) {
  std::lock_guard lock(lines_mutex());
  lines().emplace_back(message);
}

// Every test records the host callback's lines and talks to its own loopback site.
class RobotsCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      // The inner block gives up the lock before the callback is registered: record takes the same
      // non-recursive mutex, so a line logged during registration would otherwise deadlock.
      std::lock_guard lock(lines_mutex());
      lines().clear();
    }
    store_logging_callback(&record);
  }
  void TearDown() override { store_logging_callback(nullptr); }

  // Returns a copy made under the lock, so a test can inspect it while other threads still log.
  static std::vector<std::string> logged() {
    std::lock_guard lock(lines_mutex());
    return lines();
  }

  // The one line logged, which must contain `text`.
  void expect_single_line(const std::string& text) {
    // A failed ASSERT leaves only this helper, which also keeps front() from being called on an
    // empty list; the calling test goes on.
    const auto all = logged();
    ASSERT_EQ(all.size(), 1u) << (all.empty() ? "" : all.front());
    EXPECT_NE(all.front().find(text), std::string::npos) << all.front();
  }

  void serve_robots(std::string body) {
    server_.route("GET", "/robots.txt", Response(200, std::move(body)));
  }

  TestHttpServer server_;
  // The second argument turns on the guard that refuses loopback addresses; it must be false here
  // for the cache to reach the test server.
  RobotsCache cache_{"Examplebot/2.1", false};
};

TEST_F(RobotsCacheTest, RespectOffFetchesNothing) {
  serve_robots("User-agent: *\nDisallow: /\n");
  // The served rules forbid everything, so an allowed verdict can only come from this switch.
  cache_.respect_robots = false;
  EXPECT_EQ(fetch_robots(cache_, server_.url("/x")), RobotsVerdict::kAllowed);
  EXPECT_EQ(server_.request_count(), 0u);
  EXPECT_TRUE(logged().empty());
}

TEST_F(RobotsCacheTest, LoadsOnceAndDecides) {
  serve_robots("User-agent: examplebot\nDisallow: /private\n");
  // Looking up an entry doesn't load it: the result is null until a fetch_robots call has stored
  // the origin's rules.
  EXPECT_EQ(robots_entry_for_url(cache_, server_.url("/a")), nullptr);
  EXPECT_EQ(fetch_robots(cache_, server_.url("/public")), RobotsVerdict::kAllowed);
  // The rule is a path prefix, so "/private" also covers "/private/page" with its query. The group
  // "examplebot" applies to the agent "Examplebot/2.1" whatever the case and version.
  EXPECT_EQ(fetch_robots(cache_, server_.url("/private/page?q=1#f")), RobotsVerdict::kDisallowed);
  EXPECT_EQ(server_.request_count("/robots.txt"), 1u);
  ASSERT_NE(robots_entry_for_url(cache_, server_.url("/other")), nullptr);
  expect_single_line("Loaded robots.txt from " + server_.url("/robots.txt"));
  const auto request = server_.requests().front();
  EXPECT_EQ(request.header("User-Agent"), "Examplebot/2.1");
}

TEST_F(RobotsCacheTest, ConcurrentAsksShareOneRequest) {
  // The delay holds back the answer so that other threads can ask while the first request is still
  // under way. Of the 20 threads, the ten even ones ask for the forbidden "/x" and the ten odd
  // ones for "/y", hence ten allowed.
  server_.route(
      "GET", "/robots.txt",
      Response(200, "User-agent: *\nDisallow: /x\n").after(std::chrono::milliseconds(100)));
  std::atomic<int> allowed{0};
  std::vector<std::thread> tasks;
  for (int i = 0; i < 20; ++i) {
    tasks.emplace_back([&, i] {
      if (fetch_robots(cache_, server_.url(i % 2 == 0 ? "/x" : "/y")) == RobotsVerdict::kAllowed) {
        ++allowed;
      }
    });
  }
  for (auto& task : tasks) task.join();
  EXPECT_EQ(server_.request_count(), 1u);
  EXPECT_EQ(allowed.load(), 10);
}

TEST_F(RobotsCacheTest, EachOriginAsksOnce) {
  serve_robots("");
  TestHttpServer second;
  second.route("GET", "/robots.txt", Response(200, ""));
  // Same server and port under another host name, which counts as an origin of its own. The first
  // server is therefore asked twice, the second once, and "/b" reuses the rules loaded for "/a".
  const std::string by_name = "http://localhost:" + std::to_string(server_.port()) + "/a";
  fetch_robots(cache_, server_.url("/a"));
  fetch_robots(cache_, by_name);
  fetch_robots(cache_, second.url("/a"));
  fetch_robots(cache_, server_.url("/b"));
  EXPECT_EQ(server_.request_count(), 2u);
  EXPECT_EQ(second.request_count(), 1u);
  EXPECT_EQ(logged().size(), 3u);
}

TEST_F(RobotsCacheTest, OtherSchemesNeedNoRequest) {
  for (const char* url :
       {"mailto:a@example.com", "ftp://example.com/x", "file:///etc/passwd", "not a url"}) {
    EXPECT_EQ(fetch_robots(cache_, url), RobotsVerdict::kAllowed) << url;
  }
  EXPECT_TRUE(logged().empty());
}

TEST(RobotsTxtUrlTest, OriginKeyAndRobotsUrl) {
  struct Case {
    std::string page;
    std::string key;
    std::string robots;
  };
  const std::vector<Case> cases{
      {"https://user:pw@Example.COM:8443/a/b?q=1#frag", "https://example.com:8443",
       "https://example.com:8443/robots.txt"},
      {"http://example.com/x", "http://example.com:80", "http://example.com/robots.txt"},
      {"https://example.com:443/x", "https://example.com:443", "https://example.com/robots.txt"},
      {"http://[::1]:8080/x", "http://[::1]:8080", "http://[::1]:8080/robots.txt"},
  };
  for (const auto& c : cases) {
    const auto url = base::Url::parse(c.page);
    ASSERT_TRUE(url) << c.page;
    const auto location = robots_txt_url(*url);
    ASSERT_TRUE(location) << c.page;
    EXPECT_EQ(location->origin_key, c.key);
    EXPECT_EQ(location->robots_url, c.robots);
  }
  const auto mail = base::Url::parse("mailto:a@b.c");
  ASSERT_TRUE(mail);
  EXPECT_FALSE(robots_txt_url(*mail));
}

struct StatusCase {
  int status;
  std::string line;
};

class RobotsStatusTest : public RobotsCacheTest,
                         public ::testing::WithParamInterface<StatusCase> {};

TEST_P(RobotsStatusTest, FailedAnswerAllowsAllAndIsNotAskedAgain) {
  // The body forbids everything, so the allowed verdicts show that the body of a failed answer is
  // ignored. The single request shows that the failure is remembered for the origin.
  server_.route("GET", "/robots.txt", Response(GetParam().status, "User-agent: *\nDisallow: /\n"));
  EXPECT_EQ(fetch_robots(cache_, server_.url("/a")), RobotsVerdict::kAllowed);
  EXPECT_EQ(fetch_robots(cache_, server_.url("/b")), RobotsVerdict::kAllowed);
  EXPECT_EQ(server_.request_count(), 1u);
  expect_single_line(GetParam().line);
}

// The 4xx cases are logged as plainly allowing all URLs; the 5xx cases and 304 are logged as
// unavailable, though the verdict is the same.
INSTANTIATE_TEST_SUITE_P(
    Statuses, RobotsStatusTest,
    ::testing::Values(StatusCase{404, "(HTTP 404); all URLs are allowed"},
                      StatusCase{403, "(HTTP 403); all URLs are allowed"},
                      StatusCase{503, "(HTTP 503 Service Unavailable); crawling as if"},
                      StatusCase{500, "(HTTP 500 Internal Server Error); crawling as if"},
                      StatusCase{599, "(HTTP 599 <unknown status code>); crawling as if"},
                      StatusCase{304, "(HTTP 304 Not Modified); crawling as if"}));

TEST_F(RobotsCacheTest, FollowsRedirects) {
  server_.route("GET", "/robots.txt", Response::redirect("/moved.txt", 301));
  server_.route("GET", "/moved.txt", Response(200, "User-agent: *\nDisallow: /x\n"));
  EXPECT_EQ(fetch_robots(cache_, server_.url("/x")), RobotsVerdict::kDisallowed);
  // The log names the address first asked, not the redirect's target.
  expect_single_line("Loaded robots.txt from " + server_.url("/robots.txt"));
}

TEST_F(RobotsCacheTest, RedirectLoopIsUnavailable) {
  server_.route("GET", "/robots.txt", Response::redirect("/robots.txt", 302));
  EXPECT_EQ(fetch_robots(cache_, server_.url("/x")), RobotsVerdict::kAllowed);
  // Six requests are the first one plus at most five followed redirects.
  EXPECT_LE(server_.request_count(), 6u);
  expect_single_line("Could not fetch robots.txt from " + server_.url("/robots.txt"));
}

TEST_F(RobotsCacheTest, ClosedConnectionIsUnavailable) {
  server_.route("GET", "/robots.txt", Response::close_connection());
  EXPECT_EQ(fetch_robots(cache_, server_.url("/x")), RobotsVerdict::kAllowed);
  expect_single_line("crawling as if all URLs are allowed");
}

TEST_F(RobotsCacheTest, GuardRefusesLoopbackWithoutRequest) {
  // A refusal by the guard is handled like a failed fetch: the page is allowed and the line
  // logged, but the server sees no request.
  RobotsCache guarded("Examplebot/2.1", true);
  serve_robots("User-agent: *\nDisallow: /\n");
  EXPECT_EQ(fetch_robots(guarded, server_.url("/x")), RobotsVerdict::kAllowed);
  EXPECT_EQ(server_.request_count(), 0u);
  expect_single_line("Could not fetch robots.txt from " + server_.url("/robots.txt"));
}

// A rule that starts past the read limit has no effect; one cut by the limit counts with what
// was read of it.
TEST_F(RobotsCacheTest, BodyIsCutAtLimit) {
  const std::string cut_rule = "Disallow: /tail";
  std::string body = "User-agent: *\n#";
  // Pads the comment line so that exactly the 15 bytes of "Disallow: /tail" fit before the limit.
  // The prefix takes 15 bytes and the newline one, so the filler is the limit less 31, and "piece"
  // falls past the cut.
  body += std::string(kRobotsBodyLimit - body.size() - 1 - cut_rule.size(), 'x') + "\n";
  body += "Disallow: /tailpiece\nDisallow: /beyond\n";
  // The body must still be shorter than 700000 here, or the unsigned subtraction would wrap.
  body += std::string(700000 - body.size(), '#');
  serve_robots(body);
  // "/tailx" matches only the shortened rule; the whole "/tailpiece" would have allowed it.
  EXPECT_EQ(fetch_robots(cache_, server_.url("/tailx")), RobotsVerdict::kDisallowed);
  EXPECT_EQ(fetch_robots(cache_, server_.url("/tai")), RobotsVerdict::kAllowed);
  EXPECT_EQ(fetch_robots(cache_, server_.url("/beyond")), RobotsVerdict::kAllowed);
}

TEST_F(RobotsCacheTest, HugeBodyIsReadOnlyToLimit) {
  std::string body = "User-agent: *\nDisallow: /x\n";
  // Thirty times the limit: enough to show the rest is never read, small enough that building
  // and serving the fixture does not dominate the test on a loaded machine.
  body.resize(16 * 1024 * 1024, '#');
  serve_robots(std::move(body));
  EXPECT_EQ(fetch_robots(cache_, server_.url("/x")), RobotsVerdict::kDisallowed);
  EXPECT_EQ(fetch_robots(cache_, server_.url("/y")), RobotsVerdict::kAllowed);
}

TEST_F(RobotsCacheTest, BodyReadFailureDropsPartialBody) {
  // Returns status 200 with a body that forbids everything and a read error beside it. An allowed
  // verdict thus proves that the partial body was dropped, not parsed.
  cache_.set_fetch([](const http::Request& request) -> http::HttpResult<http::Response> {
    EXPECT_EQ(request.body_limit, kRobotsBodyLimit);
    http::Response response;
    response.head.status = 200;
    response.body = "User-agent: *\nDisallow: /\n";
    response.body_error = http::HttpError(http::HttpError::Kind::kBody, "connection reset");
    return response;
  });
  EXPECT_EQ(fetch_robots(cache_, "http://example.com/x"), RobotsVerdict::kAllowed);
  expect_single_line(
      "Could not fetch robots.txt from http://example.com/robots.txt "
      "(connection reset)");
}

// A fetch that no descriptor came free for within its wait says nothing of robots.txt: the page
// is neither allowed nor disallowed, nothing is logged or kept, and the next page of the origin
// fetches robots.txt again.
TEST_F(RobotsCacheTest, AShortageOfDescriptorsLeavesTheRulesUnloaded) {
  std::atomic<int> fetches{0};
  cache_.set_fetch([&fetches](const http::Request&) -> http::HttpResult<http::Response> {
    // Only the first fetch fails. The second ask for "/x" fetches again and keeps the rules, which
    // then answer "/y", so three asks make two fetches.
    if (fetches++ == 0) {
      return http::HttpError::for_want_of_descriptors(
          "error sending request for url (http://example.com/robots.txt): too many open files");
    }
    http::Response response;
    response.head.status = 200;
    response.body = "User-agent: *\nDisallow: /x\n";
    return response;
  });
  EXPECT_EQ(fetch_robots(cache_, "http://example.com/x"), RobotsVerdict::kShortOfDescriptors);
  EXPECT_EQ(robots_entry_for_url(cache_, "http://example.com/x"), nullptr);
  EXPECT_TRUE(logged().empty()) << logged().front();
  EXPECT_EQ(fetch_robots(cache_, "http://example.com/x"), RobotsVerdict::kDisallowed);
  EXPECT_EQ(fetch_robots(cache_, "http://example.com/y"), RobotsVerdict::kAllowed);
  EXPECT_EQ(fetches, 2);
  expect_single_line("Loaded robots.txt from http://example.com/robots.txt");
}

TEST_F(RobotsCacheTest, InvalidUtf8IsReplacedThenParsed) {
  serve_robots("User-agent: *\nDisallow: /\xff\xfe\nDisallow: /x\n");
  EXPECT_EQ(fetch_robots(cache_, server_.url("/x")), RobotsVerdict::kDisallowed);
  // Each invalid byte becomes U+FFFD, which is EF BF BD in UTF-8, so the two bytes in the rule
  // match this percent-encoded path.
  EXPECT_EQ(fetch_robots(cache_, server_.url("/%EF%BF%BD%EF%BF%BD")), RobotsVerdict::kDisallowed);
}

struct DelayLogCase {
  std::string value;
  std::string line;
  std::chrono::nanoseconds used;
};

class RobotsDelayLogTest : public RobotsCacheTest,
                           public ::testing::WithParamInterface<DelayLogCase> {};

TEST_P(RobotsDelayLogTest, LogsAndCaps) {
  serve_robots("User-agent: *\nCrawl-delay: " + GetParam().value + "\n");
  fetch_robots(cache_, server_.url("/"));
  const auto all = logged();
  // A rule set with a delay logs a second line, after the one for the load itself.
  ASSERT_EQ(all.size(), 2u);
  const std::string robots = server_.url("/robots.txt");
  EXPECT_NE(all[1].find("robots.txt at " + robots + " sets Crawl-delay: " + GetParam().line),
            std::string::npos)
      << all[1];
  const auto rules = robots_entry_for_url(cache_, server_.url("/a"));
  ASSERT_NE(rules, nullptr);
  EXPECT_EQ(capped_crawl_delay(*rules), GetParam().used);
}

using std::chrono::milliseconds;
using std::chrono::seconds;
// Exactly 60 is used as it stands, while 60.5 is logged in full and then capped. The huge 1e30 is
// logged as 2 to the power 64, so it is clamped before it is printed, and the cap then brings it
// to 60 seconds.
INSTANTIATE_TEST_SUITE_P(
    Delays, RobotsDelayLogTest,
    ::testing::Values(DelayLogCase{"60", "60s; using it as the minimum delay", seconds(60)},
                      DelayLogCase{"60.5", "60.5s; capping the delay at 60s", seconds(60)},
                      DelayLogCase{"0.25", "0.25s; using it", milliseconds(250)},
                      DelayLogCase{"0.1", "0.1s; using it", milliseconds(100)},
                      DelayLogCase{"2.5", "2.5s; using it", milliseconds(2500)},
                      DelayLogCase{"1e30", "18446744073709551616s; capping the delay at 60s",
                                   seconds(60)}));

// Whole numbers get no decimal point, and small ones are written out: 1e-7 becomes "0.0000001".
TEST(DelayTextTest, ShortestWithoutExponent) {
  EXPECT_EQ(delay_text(10), "10");
  EXPECT_EQ(delay_text(2.5), "2.5");
  EXPECT_EQ(delay_text(0.1), "0.1");
  EXPECT_EQ(delay_text(1e-7), "0.0000001");
}

}  // namespace
}  // namespace tarvelin::crawler
