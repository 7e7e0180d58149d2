/*
 * Drives the HTTP client against a live test server and checks both what the caller gets back and
 * what the server saw. Each test sets its routes, builds a client and sends requests one after
 * another. A failure before the final head has arrived makes the whole result an error. Once there
 * is a head the result is a response, and trouble with the body shows only in its body error and
 * its truncated and skipped marks. Tests of a refusal therefore look at the error's kind, and
 * tests of a cut body first require a good result.
 */
#include "quarnel/http/http_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "quarnel/http/connection_pool.h"
#include "support/http_server.h"
#include "support/scoped_environment.h"

namespace tarvelin::http {
namespace {

using namespace std::chrono_literals;
using testing::RecordedRequest;
using testing::ScopedEnvironment;
using testing::TestHttpServer;
using ServerResponse = testing::Response;

// The message after the check is evaluated only when the check fails, so a good client is never
// asked for its error.
HttpClient build(HttpClientBuilder builder = HttpClientBuilder()) {
  auto client = builder.build();
  EXPECT_TRUE(client.ok()) << client.error().message();
  return std::move(client).value();
}

class HttpClientTest : public ::testing::Test {
 protected:
  // Each test gets a server of its own, so request counts and recorded requests start from
  // nothing.
  TestHttpServer server_;
};

TEST_F(HttpClientTest, UserAgentIsSentVerbatimAndMustBeAValidFieldValue) {
  server_.route("GET", "/", ServerResponse::html("ok"));
  // A tab and bytes beyond ASCII are allowed in a field value and must reach the server unchanged.
  const auto client = build(HttpClientBuilder().user_agent("Tarvelin/1.0 (+tab\there; ünï)"));
  ASSERT_TRUE(client.send(Request::get(server_.url("/"))).ok());
  EXPECT_EQ(server_.requests().at(0).header("User-Agent"), "Tarvelin/1.0 (+tab\there; ünï)");

  // Other control characters fail when the client is built, before anything is sent. A line break
  // in the value would otherwise end the field and let the rest pass as another header line.
  for (const char* bad : {"line\nbreak", "carriage\rreturn", "del\x7f", "nul\x01"}) {
    const auto failed = HttpClientBuilder().user_agent(bad).build();
    ASSERT_FALSE(failed.ok()) << bad;
    EXPECT_EQ(failed.error().kind(), HttpError::Kind::kBuilder);
  }
}

// Looking up a field by name ignores case and gives the first of several with that name; the full
// list keeps both, with the name spelled as the server sent it.
TEST_F(HttpClientTest, ReportsStatusHeadersAndTimingsOfTheAnswer) {
  server_.route("GET", "/h",
                ServerResponse(201, "body", {{"Content-Type", "text/plain"}})
                    .with_header("X-Twice", "one")
                    .with_header("X-Twice", "two"));
  const auto result = build().send(Request::get(server_.url("/h")));
  ASSERT_TRUE(result.ok()) << result.error().message();
  const Response& response = result.value();
  EXPECT_EQ(response.head.status, 201);
  EXPECT_EQ(response.head.header("content-type"), "text/plain");
  EXPECT_EQ(response.head.header("x-twice"), "one");
  int twice = 0;
  // Each comparison adds 0 or 1, so two matching fields give 2.
  for (const auto& [name, value] : response.head.headers) twice += name == "X-Twice";
  EXPECT_EQ(twice, 2);
  EXPECT_EQ(response.body, "body");
  EXPECT_GT(response.head_time.count(), 0);
  // Both times are measured from the same request, so the head can never take longer than the
  // whole.
  EXPECT_LE(response.head_time, response.total_time);
}

// The route is set for GET and answers HEAD as well. The recorded method shows that the client
// really sent HEAD and did not just drop the body.
TEST_F(HttpClientTest, HeadRequestsReadNoBody) {
  server_.route("GET", "/doc", ServerResponse::html("<p>content</p>"));
  const auto result = build().send(Request::head(server_.url("/doc")));
  ASSERT_TRUE(result.ok()) << result.error().message();
  EXPECT_EQ(result.value().head.status, 200);
  EXPECT_TRUE(result.value().body.empty());
  EXPECT_EQ(server_.requests().at(0).method, "HEAD");
}

TEST_F(HttpClientTest, RedirectPolicies) {
  server_.route("GET", "/a", ServerResponse::redirect("/b", 301));
  // The target has no leading slash, so it is resolved against /b and gives /c.
  server_.route("GET", "/b", ServerResponse::redirect("c", 307));
  server_.route("GET", "/c", ServerResponse::html("end"));

  // Without redirects the 301 itself is the answer and not an error. The count is checked here
  // because the later sends add to it.
  const auto none = build(HttpClientBuilder().redirect(RedirectPolicy::none()))
                        .send(Request::get(server_.url("/a")));
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(none.value().head.status, 301);
  EXPECT_EQ(none.value().head.header("Location"), "/b");
  EXPECT_EQ(server_.request_count(), 1u);

  const auto followed = build().send(Request::get(server_.url("/a")));
  ASSERT_TRUE(followed.ok());
  EXPECT_EQ(followed.value().head.status, 200);
  EXPECT_EQ(followed.value().head.url, server_.url("/c"));
  EXPECT_EQ(followed.value().body, "end");

  // The hop from /a to /b uses up the limit of one, and the hop from /b to /c exceeds it. Unlike
  // the policy without redirects, this gives an error and not the last redirect answer.
  const auto limited = build(HttpClientBuilder().redirect(RedirectPolicy::limited(1)))
                           .send(Request::get(server_.url("/a")));
  ASSERT_FALSE(limited.ok());
  EXPECT_EQ(limited.error().kind(), HttpError::Kind::kRedirect);
  EXPECT_NE(limited.error().message().find("too many redirects"), std::string::npos);
}

// A server must not be able to steer the client to a local file. The failure counts as a failed
// request, not as a redirect limit.
TEST_F(HttpClientTest, RedirectToAnotherSchemeIsNeverRequested) {
  server_.route("GET", "/out", ServerResponse::redirect("file:///etc/passwd"));
  const auto result = build().send(Request::get(server_.url("/out")));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind(), HttpError::Kind::kRequest);
}

TEST_F(HttpClientTest, BodyLimitAndSkippedBodies) {
  server_.route("GET", "/big", ServerResponse::html(std::string(5000, 'x')));
  Request capped = Request::get(server_.url("/big"));
  // Of the 5000 bytes exactly the first 1000 are kept. Reaching the limit is what the caller asked
  // for, so it sets the truncated mark and no body error.
  capped.body_limit = 1000;
  const auto cut = build().send(capped);
  ASSERT_TRUE(cut.ok());
  EXPECT_EQ(cut.value().body, std::string(1000, 'x'));
  EXPECT_TRUE(cut.value().body_truncated);
  EXPECT_FALSE(cut.value().body_error.has_value());

  Request skipped = Request::get(server_.url("/big"));
  int asked = 0;
  // The callback sees the head before any body is read and is asked once; its false leaves the
  // body empty and marks it as skipped, which is distinct from truncated.
  skipped.read_body = [&](const ResponseHead& head) {
    ++asked;
    EXPECT_EQ(head.status, 200);
    return false;
  };
  const auto skip = build().send(skipped);
  ASSERT_TRUE(skip.ok());
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(skip.value().body_skipped);
  EXPECT_TRUE(skip.value().body.empty());
}

// The head promises 100 bytes and 11 come before the connection ends. The head is still reported,
// but the partial body is not handed over, so a caller cannot take it for a whole page.
TEST_F(HttpClientTest, ABodyCutShortIsABodyError) {
  server_.route("GET", "/short",
                ServerResponse::raw("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                                    "Content-Length: 100\r\n\r\nonly a part"));
  const auto result = build().send(Request::get(server_.url("/short")));
  ASSERT_TRUE(result.ok()) << result.error().message();
  EXPECT_EQ(result.value().head.status, 200);
  ASSERT_TRUE(result.value().body_error.has_value());
  EXPECT_EQ(result.value().body_error->kind(), HttpError::Kind::kBody);
  EXPECT_TRUE(result.value().body.empty());
}

TEST_F(HttpClientTest, ConnectionFailuresAndTimeOuts) {
  server_.route("GET", "/slow", ServerResponse::html("late").after(5s));
  server_.route("GET", "/drop", ServerResponse::close_connection());
  // One client serves all three cases, so a failed request must leave it fit for the next.
  const auto client = build();

  Request slow = Request::get(server_.url("/slow"));
  // The limit set on the request applies to this one alone; the server would answer only after 5
  // s.
  slow.timeout = 200ms;
  const auto timed_out = client.send(slow);
  ASSERT_FALSE(timed_out.ok());
  EXPECT_EQ(timed_out.error().kind(), HttpError::Kind::kTimeout);
  // A search result of 0 means that the message begins with this text. What follows the colon is
  // left open.
  EXPECT_EQ(timed_out.error().message().rfind(
                "error sending request for url (" + server_.url("/slow") + "): ", 0),
            0u);

  // A connection closed without an answer is a failed request, not a time-out.
  const auto dropped = client.send(Request::get(server_.url("/drop")));
  ASSERT_FALSE(dropped.ok());
  EXPECT_EQ(dropped.error().kind(), HttpError::Kind::kRequest);

  // A URL that cannot be parsed comes back as an error of the same kind, so callers need no
  // separate check before sending.
  const auto unparsable = client.send(Request::get("not a url"));
  ASSERT_FALSE(unparsable.ok());
  EXPECT_EQ(unparsable.error().kind(), HttpError::Kind::kRequest);
}

// A read time-out ends an answer that stops arriving, before or after its head, long before
// the request's own time-out would.
TEST_F(HttpClientTest, ReadTimeOutEndsAStalledAnswer) {
  server_.route("GET", "/silent", ServerResponse::html("late").after(5s));
  server_.route("GET", "/stalls",
                ServerResponse::raw("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n"
                                    "the first part")
                    .then_stall(5s));
  // The 300 ms between pieces of data is far below the 20 s for the whole request, so only the
  // read time-out can end these requests early.
  const auto client = build(HttpClientBuilder().read_timeout(300ms).timeout(20s));
  const auto started = std::chrono::steady_clock::now();
  const auto silent = client.send(Request::get(server_.url("/silent")));
  ASSERT_FALSE(silent.ok());
  EXPECT_EQ(silent.error().kind(), HttpError::Kind::kTimeout);
  EXPECT_NE(silent.error().message().find("no data arrived for 300 ms (read time-out)"),
            std::string::npos);
  // The same stall is reported differently once the head is in: the result is good and the body
  // error holds the failure, of the body kind and not the time-out kind.
  const auto stalled = client.send(Request::get(server_.url("/stalls")));
  ASSERT_TRUE(stalled.ok()) << stalled.error().message();
  ASSERT_TRUE(stalled.value().body_error.has_value());
  EXPECT_EQ(stalled.value().body_error->kind(), HttpError::Kind::kBody);
  // Two stalls of 300 ms take about 0.6 s. The bound lies below the 5 s the server holds back for,
  // so neither request can have waited for the server.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);
  server_.stop();
}

// A body sink sees the body as it arrives and can stop it; the response then holds none.
TEST_F(HttpClientTest, BodySinkReceivesTheBodyAndMayStopIt) {
  // Large enough to arrive in several pieces, which the stopped request below needs for its second
  // call.
  const std::string body(300000, 'b');
  server_.route("GET", "/big", ServerResponse(200, body));
  std::string seen;
  Request whole = Request::get(server_.url("/big"));
  // The pieces joined in order must equal the body; returning true asks for more.
  whole.body_sink = [&seen](std::string_view piece) {
    seen.append(piece);
    return true;
  };
  const auto read = build().send(whole);
  ASSERT_TRUE(read.ok()) << read.error().message();
  EXPECT_EQ(seen, body);
  EXPECT_TRUE(read.value().body.empty());
  EXPECT_FALSE(read.value().body_truncated);

  std::size_t calls = 0;
  Request stopped = Request::get(server_.url("/big"));
  // The first call returns true and the second false, so a count of exactly 2 also shows that no
  // piece is delivered after the sink has refused one.
  stopped.body_sink = [&calls](std::string_view) { return ++calls < 2; };
  const auto cut = build().send(stopped);
  ASSERT_TRUE(cut.ok()) << cut.error().message();
  EXPECT_EQ(calls, 2u);
  EXPECT_TRUE(cut.value().body_truncated);
  EXPECT_FALSE(cut.value().body_error.has_value());
}

// curl refuses a header line over 100 KiB and a head over 300 KiB; either failure names the
// oversized header, not the memory it would have taken.
TEST_F(HttpClientTest, AnOversizedResponseHeaderIsReportedAsSuch) {
  // One line of 200 KiB breaks the limit for a single line.
  server_.route("GET", "/long-line",
                ServerResponse::raw("HTTP/1.1 200 OK\r\nX-Long: " + std::string(200 * 1024, 'a') +
                                    "\r\nContent-Length: 2\r\n\r\nok"));
  std::string fields = "HTTP/1.1 200 OK\r\n";
  // Each line is only about 1000 bytes, well within the line limit, but 400 of them come to some
  // 400,000 bytes, over the 307,200 of the whole head. Only the second limit can trip here.
  for (int i = 0; i < 400; ++i) {
    fields += "X-Field-" + std::to_string(i) + ": " + std::string(1000, 'b') + "\r\n";
  }
  server_.route("GET", "/many-fields", ServerResponse::raw(fields + "Content-Length: 2\r\n\r\nok"));
  const auto client = build();
  const auto long_line = client.send(Request::get(server_.url("/long-line")));
  ASSERT_FALSE(long_line.ok());
  EXPECT_EQ(long_line.error().kind(), HttpError::Kind::kRequest);
  EXPECT_EQ(long_line.error().message(), "error sending request for url (" +
                                             server_.url("/long-line") +
                                             "): the response header is too large");
  const auto many_fields = client.send(Request::get(server_.url("/many-fields")));
  ASSERT_FALSE(many_fields.ok());
  // Just a part of the message is compared, since the rest of the wording is not fixed here as it
  // is for the long line.
  EXPECT_THAT(many_fields.error().message(), ::testing::HasSubstr("Too large response headers"));
}

// The test server gives every connection a thread of its own, so the answering thread names
// the connection.
TEST_F(HttpClientTest, ClientsSharingAPoolReuseConnections) {
  std::mutex mutex;
  std::set<std::thread::id> connections;
  // The handler runs on the server's threads, so the set it fills is guarded by the mutex, here
  // and where the test reads it.
  server_.route("GET", "/who", ServerResponse::computed([&](const RecordedRequest&) {
                  std::lock_guard lock(mutex);
                  connections.insert(std::this_thread::get_id());
                  return ServerResponse::html("me");
                }));
  const auto first = build();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(first.send(Request::get(server_.url("/who"))).ok());
  // The second client takes over the first one's pool. Three requests from one and one from the
  // other must all be answered by a single thread.
  const auto second = build(HttpClientBuilder().connection_pool(first.connection_pool()));
  ASSERT_TRUE(second.send(Request::get(server_.url("/who"))).ok());
  std::lock_guard lock(mutex);
  EXPECT_EQ(connections.size(), 1u);
}

// Proxies come from the environment when a client is built, except for clients that refuse
// them.
TEST_F(HttpClientTest, EnvironmentProxyIsUsedUnlessSwitchedOff) {
  // A second server plays the proxy. It answers the same path with another body, so the body and
  // the two request counts tell which way a request went.
  TestHttpServer proxy;
  proxy.route("GET", "/page", ServerResponse::html("via proxy"));
  server_.route("GET", "/page", ServerResponse::html("direct"));
  // Declared outside the block so that the clients outlive the changed environment. Both send only
  // after it has ended, which shows that the proxy was settled when they were built.
  std::optional<HttpClient> through_proxy;
  std::optional<HttpClient> direct;
  {
    ScopedEnvironment environment;
    environment.set("http_proxy", proxy.base_url());
    // Both spellings are cleared, because a value from the machine running the test could exempt
    // loopback and send the request past the proxy.
    environment.set("no_proxy", std::nullopt);
    environment.set("NO_PROXY", std::nullopt);
    through_proxy = build();
    direct = build(HttpClientBuilder().no_proxy());
  }

  ASSERT_TRUE(through_proxy->send(Request::get(server_.url("/page"))).ok());
  EXPECT_EQ(proxy.request_count(), 1u);
  EXPECT_EQ(server_.request_count(), 0u);

  const auto answer = direct->send(Request::get(server_.url("/page")));
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(answer.value().body, "direct");
  // The count is still the 1 from the first client, so the direct request did not touch the proxy.
  EXPECT_EQ(proxy.request_count(), 1u);
}

}  // namespace
}  // namespace tarvelin::http
