#include <gtest/gtest.h>

#include <string>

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

struct RedirectCase {
  int status;
  const char* method_after;
  bool body_after;
};

class HttpPostRedirectTest : public ::testing::TestWithParam<RedirectCase> {};

TEST_P(HttpPostRedirectTest, SeeOtherBecomesGetAndTemporaryRepeatsThePost) {
  const RedirectCase& c = GetParam();
  TestHttpServer server;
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

INSTANTIATE_TEST_SUITE_P(Statuses, HttpPostRedirectTest,
                         ::testing::Values(RedirectCase{301, "GET", false},
                                           RedirectCase{302, "GET", false},
                                           RedirectCase{303, "GET", false},
                                           RedirectCase{307, "POST", true},
                                           RedirectCase{308, "POST", true}));

}  // namespace
}  // namespace tarvelin::http
