/*
 * Sends POST requests through a default client to a local test server, then compares what the
 * server recorded with what the caller asked for. Each test registers its routes before sending,
 * since the URL is built from the running server. The checks cover the body and content type,
 * caller-supplied header fields, rejection of malformed fields, and what a redirect keeps or
 * drops.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "quarnel/http/http_client.h"
#include "support/http_server.h"

namespace tarvelin::http {
namespace {

using ServerResponse = testing::Response;
using testing::TestHttpServer;

HttpClient client() { return HttpClientBuilder().build().value(); }

TEST(HttpPost, SendsTheBodyWithItsContentType) {
  TestHttpServer server;
  server.route("POST", "/q", ServerResponse(201, "made"));
  std::string body(5000, 'x');  // large enough that curl would otherwise ask to continue
  auto sent = client().send(Request::post(server.url("/q?a=1"), body, "application/json"));
  ASSERT_TRUE(sent) << sent.error().message();
  EXPECT_EQ(sent->head.status, 201);
  EXPECT_EQ(sent->body, "made");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].query, "a=1");
  EXPECT_EQ(requests[0].body, body);
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
  EXPECT_FALSE(requests[0].header("Expect"));
}

// With the request's own content type cleared, the one in the header list is the only one the
// caller gives. It has to displace the form type curl puts on a POST by default, and the non-ASCII
// bytes of the key have to arrive unchanged.
TEST(HttpPost, ExtraFieldsAreSentAndReplaceCurlsOwn) {
  TestHttpServer server;
  server.route("POST", "/q", ServerResponse(200, "ok"));
  Request request = Request::post(server.url("/q"), "{}", "");
  request.content_type.reset();
  request.headers = {{"x-api-key", "k\xC3\xA9y"}, {"content-type", "application/json"}};
  auto sent = client().send(request);
  ASSERT_TRUE(sent) << sent.error().message();
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("x-api-key"), "k\xC3\xA9y");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
  // A comma here would mean two content types were joined in one field, so curl's default had been
  // added to the caller's instead of replaced.
  EXPECT_EQ(requests[0].header("Content-Type").value_or("").find(','), std::string::npos);
}

TEST(HttpPost, AnInvalidFieldFailsBeforeAnythingIsSent) {
  TestHttpServer server;
  server.route("POST", "/q", ServerResponse(200, "ok"));
  // The explicit length 10 keeps the NUL after the nine characters of the value; built from the
  // literal alone, the string would stop before it.
  const std::pair<std::string, std::string> fields[] = {
      {"Authorization", "Bearer sk-secret\r\nX-Injected: 1"},
      {"Authorization", "Bearer sk-secret\n"},
      {"x-api-key", std::string("sk-secret\0", 10)},
      {"x-api-key", "sk-secret\x7f"},
      {"Bad Name", "v"},
      {"", "v"},
  };
  for (const auto& field : fields) {
    Request request = Request::post(server.url("/q"), "{}", "application/json");
    request.headers = {field};
    auto sent = client().send(request);
    ASSERT_FALSE(sent) << field.first;
    EXPECT_EQ(sent.error().kind(), HttpError::Kind::kRequest);
    // The message may end up in logs, so it must not repeat the field's value.
    EXPECT_EQ(sent.error().message().find("sk-secret"), std::string::npos);
  }
  EXPECT_EQ(server.request_count(), 0u);
}

TEST(HttpPost, ExtraFieldsGoOnlyToTheRequestsOwnOrigin) {
  TestHttpServer server;
  // Same server and port under another host name: the origin changes, yet both hops land in one
  // request record.
  const std::string other_origin = "http://localhost:" + std::to_string(server.port());
  server.route("POST", "/same", ServerResponse::redirect("/end", 307));
  server.route("POST", "/away", ServerResponse::redirect(other_origin + "/end", 307));
  server.route("POST", "/end", ServerResponse(200, "ok"));
  for (const std::string path : {"/same", "/away"}) {
    // Without this, the second pass would find four requests and index 0 would still be the first
    // pass's.
    server.clear_requests();
    Request request = Request::post(server.url(path), "{}", "application/json");
    request.headers = {{"Authorization", "Bearer sk-secret"}};
    ASSERT_TRUE(client().send(request));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer sk-secret");
    // For /same the second hop must still carry the field; for /away it must not.
    EXPECT_EQ(requests[1].header("Authorization").has_value(), path == "/same") << path;
  }
}

struct RedirectCase {
  int status;
  const char* method_after;
  bool body_after;
};

class HttpPostRedirectTest : public ::testing::TestWithParam<RedirectCase> {};

TEST_P(HttpPostRedirectTest, SeeOtherBecomesGetAndTemporaryRepeatsThePost) {
  const RedirectCase& c = GetParam();
  TestHttpServer server;
  // The target answers both methods, so the request succeeds whichever one the client picks, and
  // the record shows which it was.
  server.route("POST", "/from", ServerResponse::redirect("/to", c.status));
  server.route("GET", "/to", ServerResponse(200, "got"));
  server.route("POST", "/to", ServerResponse(200, "posted"));
  auto sent = client().send(Request::post(server.url("/from"), "{}", "application/json"));
  ASSERT_TRUE(sent) << sent.error().message();
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].method, c.method_after);
  EXPECT_EQ(requests[1].body, c.body_after ? "{}" : "");
}

// For example, 303 must reach /to as a GET with an empty body, while 307 must arrive as a POST
// still carrying {}.
INSTANTIATE_TEST_SUITE_P(Statuses, HttpPostRedirectTest,
                         ::testing::Values(RedirectCase{301, "GET", false},
                                           RedirectCase{302, "GET", false},
                                           RedirectCase{303, "GET", false},
                                           RedirectCase{307, "POST", true},
                                           RedirectCase{308, "POST", true}));

}  // namespace
}  // namespace tarvelin::http
