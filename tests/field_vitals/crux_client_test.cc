/*
 * Runs the client against a local test server and checks the requests it sends and how replies and
 * broken connections turn into outcomes. Each of these tests sets up a route, points a client at
 * the server and sends its query, then looks at the outcome or the recorded requests. Failure
 * messages must not reveal the key, and the closing table checks the function that masks it on its
 * own.
 */
#include "quarnel/field_vitals/crux_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/http_server.h"

namespace tarvelin {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::Response;
using testing::TestHttpServer;

constexpr char kPath[] = "/v1/records:queryRecord";
// Holds a plus, a slash and a letter outside ASCII, all of which need encoding in a query value.
constexpr char kKey[] = "s3cr+t/k\xC3\xA9y";
// Written out by hand, so the check does not depend on the encoding it is meant to verify.
constexpr char kEncodedKey[] = "s3cr%2Bt%2Fk%C3%A9y";

// Uses the same path as the built-in address, but on the test server. The five seconds merely
// bound a hanging test; the time-out test passes its own shorter limit.
CruxClientSettings loopback(const TestHttpServer& server,
                            std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
  return {server.url(kPath), timeout};
}

TEST(CruxClientSettings, BuiltInAddressIsHttpsWithTheQueryPathAndTwentySeconds) {
  const CruxClientSettings settings = CruxClientSettings::built_in();
  EXPECT_TRUE(settings.endpoint.starts_with("https://"));
  EXPECT_TRUE(settings.endpoint.ends_with(kPath));
  EXPECT_EQ(settings.timeout, std::chrono::seconds(20));
}

TEST(CruxClient, PostsTheTargetAsJsonWithTheEncodedKey) {
  TestHttpServer server;
  server.route("POST", kPath,
               Response(200, R"({"record":{"metrics":{
      "largest_contentful_paint":{"percentiles":{"p75":1800}}}}})",
                        {{"Content-Type", "application/json"}}));
  const CruxClient client(kKey, loopback(server));

  const CruxOutcome page = client.query({Scope::kUrl, "https://a.test/x"}, FormFactor::kAll);
  const CruxOutcome origin = client.query({Scope::kOrigin, "https://a.test"}, FormFactor::kPhone);

  // Stops here without a record, since the lines below dereference it.
  ASSERT_EQ(page.kind, CruxOutcome::Kind::kRecord);
  EXPECT_EQ(page.record->lcp_ms, 1800);
  // The reply names neither the page nor a form factor, so both must come from the query.
  EXPECT_EQ(page.record->key, "https://a.test/x");
  ASSERT_EQ(origin.kind, CruxOutcome::Kind::kRecord);
  EXPECT_EQ(origin.record->form_factor, FormFactor::kPhone);

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& request : requests) {
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, kPath);
    EXPECT_EQ(request.query, std::string("key=") + kEncodedKey);
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_FALSE(request.header("User-Agent"));
  }
  // Bodies are compared as text, so the order of the members counts too. `kAll` is expressed by
  // leaving out "formFactor".
  EXPECT_EQ(requests[0].body, R"({"url":"https://a.test/x"})");
  EXPECT_EQ(requests[1].body, R"({"formFactor":"PHONE","origin":"https://a.test"})");
}

TEST(CruxClient, JudgesErrorRepliesByStatusAndBody) {
  TestHttpServer server;
  server.route("POST", kPath,
               Response(403, R"({"error":{"message":"API key not valid.",
                 "details":[{"reason":"API_KEY_INVALID"}]}})",
                        {{"Content-Type", "application/json"}}));
  const CruxClient client(kKey, loopback(server));
  const CruxOutcome outcome = client.query({Scope::kUrl, "https://a.test/"}, FormFactor::kAll);
  // A rejected key has its own kind, apart from `kFailed`, and the message is the one inside the
  // reply's error object.
  EXPECT_EQ(outcome.kind, CruxOutcome::Kind::kUnauthorized);
  EXPECT_EQ(outcome.message, "API key not valid.");
}

TEST(CruxClient, ServerThatNeverAnswersEndsAtTheTimeOutWithoutTheKeyInTheText) {
  TestHttpServer server;
  // The answer would take 30 seconds and the client allows 300 milliseconds. The five-second bound
  // below leaves room for a slow machine, yet still proves that the client did not wait for the
  // reply.
  server.route("POST", kPath, Response(200, "{}").after(std::chrono::seconds(30)));
  const CruxClient client(kKey, loopback(server, std::chrono::milliseconds(300)));

  const auto start = std::chrono::steady_clock::now();
  const CruxOutcome outcome = client.query({Scope::kUrl, "https://a.test/"}, FormFactor::kAll);
  const auto took = std::chrono::steady_clock::now() - start;

  EXPECT_EQ(outcome.kind, CruxOutcome::Kind::kFailed);
  EXPECT_LT(took, std::chrono::seconds(5));
  EXPECT_FALSE(outcome.message.empty());
  EXPECT_THAT(outcome.message, Not(HasSubstr(kEncodedKey)));
  // The parameter name and the server's address are checked too, so no part of the request address
  // may show up in the message.
  EXPECT_THAT(outcome.message, Not(HasSubstr("key=")));
  EXPECT_THAT(outcome.message, Not(HasSubstr("127.0.0.1")));
}

TEST(CruxClient, ClosedConnectionIsAFailureWithoutTheKey) {
  TestHttpServer server;
  server.route("POST", kPath, Response::close_connection());
  const CruxClient client(kKey, loopback(server));
  const CruxOutcome outcome = client.query({Scope::kOrigin, "https://a.test"}, FormFactor::kAll);
  EXPECT_EQ(outcome.kind, CruxOutcome::Kind::kFailed);
  EXPECT_THAT(outcome.message, Not(HasSubstr(kEncodedKey)));
}

struct ScrubCase {
  const char* text;
  const char* expected;
};

class ScrubRequestSecretTest : public ::testing::TestWithParam<ScrubCase> {};

TEST_P(ScrubRequestSecretTest, DropsTheUrlAndMasksTheKey) {
  // The key is the same for every row: "k+y", or "k%2By" when encoded.
  EXPECT_EQ(scrub_request_secret(GetParam().text, "k+y"), GetParam().expected);
}

// In the first row the whole " for url (...)" part goes, including the blank before it, so the
// colon follows "request" directly. Without a closing parenthesis there is no end to cut at, so
// the text stays and only the key is masked. Outside an address, both the plain and the encoded
// key become "***".
INSTANTIATE_TEST_SUITE_P(
    Texts, ScrubRequestSecretTest,
    ::testing::Values(
        ScrubCase{"error sending request for url (https://h/v1/q?key=k%2By): operation timed out",
                  "error sending request: operation timed out"},
        ScrubCase{"refused k+y and k%2By", "refused *** and ***"},
        ScrubCase{"for url (unclosed key=k%2By", "for url (unclosed key=***"},
        ScrubCase{"plain text", "plain text"}));

}  // namespace
}  // namespace tarvelin
