// The settings' API-key test against loopback stand-ins for each provider's model list.
#include "core/api_key_test.h"

#include <gmock/gmock.h>

#include <chrono>

#include "support/http_server.h"

namespace tarvelin::gui {
namespace {

using tarvelin::testing::Response;
using tarvelin::testing::TestHttpServer;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// The space, slash, question mark and ampersand have to be percent-encoded in a query but go into
// a header as they are, so this one key exercises both ways of sending it. The word "secret" in it
// is what the message checks search for.
constexpr char kKey[] = "sk-secret 1/2?&";

// One loopback server stands in for all four providers. A test first sets the reply with Answer,
// then Test runs the real request code against it, and the server's recorded requests or the
// returned outcome are compared.
class ApiKeyTest : public ::testing::Test {
 protected:
  // The four addresses are the same, so providers can be told apart only by the path, headers and
  // query they send.
  ProviderBaseUrls Bases() const {
    const std::string base = server.base_url();
    return {base, base, base, base};
  }
  KeyTestOutcome Test(int provider, const std::string& key = kKey) {
    return RunApiKeyTest(provider, key, Bases(), kShortLimits);
  }
  // Provider 2 asks for /models and the others for /v1/models, so the reply is registered under
  // both and a test need not know which path its provider uses.
  void Answer(Response response) {
    for (const char* path : {"/v1/models", "/models"}) server.route("GET", path, response);
  }

  // Both limits are two seconds: ample for loopback, yet a request that hangs still ends the test
  // soon.
  static constexpr HttpGetLimits kShortLimits{std::chrono::milliseconds(2000),
                                              std::chrono::milliseconds(2000)};
  TestHttpServer server;
};

// Each provider's request: its path, its key header (or the key in the query, encoded), the
// user agent.
TEST_F(ApiKeyTest, EachProviderIsAskedForItsModelListWithTheKey) {
  struct Case {
    int provider;
    std::string path;
    std::string header;
    std::string value;
    std::string query;
  };
  // The same body with one id serves all four providers, provider 4 included, hence the "loaded 1
  // models" expected of each.
  Answer(Response(200, R"({"data":[{"id":"m"}]})"));
  for (const Case& c : {
           Case{1, "/v1/models", "x-api-key", kKey, ""},
           Case{2, "/models", "Authorization", std::string("Bearer ") + kKey, ""},
           Case{3, "/v1/models", "Authorization", std::string("Bearer ") + kKey, ""},
           Case{4, "/v1/models", "", "", "key=sk-secret%201%2F2%3F%26"},
       }) {
    // Without this the requests of earlier cases would still be counted, and front() would return
    // provider 1's request every time.
    server.clear_requests();
    EXPECT_EQ(Test(c.provider).message, "Connection OK \u2014 loaded 1 models.");
    ASSERT_EQ(server.request_count(), 1u);
    const tarvelin::testing::RecordedRequest request = server.requests().front();
    EXPECT_EQ(request.path, c.path);
    // Providers 1 to 3 must leave the query empty, which keeps the key out of the URL. For
    // provider 4 the key "sk-secret 1/2?&" becomes sk-secret%201%2F2%3F%26.
    EXPECT_EQ(request.query, c.query);
    EXPECT_EQ(request.header("User-Agent"), "tvln-settings/1.0");
    // Provider 4 has no key header to look up; its key was already checked through the query.
    if (!c.header.empty()) {
      EXPECT_EQ(request.header(c.header), c.value) << c.provider;
    }
    // A header that was not sent compares equal to nullopt, so this also fails if providers 2 to 4
    // start sending it.
    EXPECT_EQ(request.header("anthropic-version"),
              c.provider == 1 ? std::optional<std::string>("2023-06-01") : std::nullopt);
  }
}

TEST_F(ApiKeyTest, ModelNamesAreCollectedFromEitherListFormAndSortedByByte) {
  struct Case {
    std::string body;
    std::vector<std::string> names;
  };
  // Entries without a string id are skipped: the 7, the bare "x" and the object with only a name.
  // "B" sorts before "a" because its byte is 0x42 against 0x61. A leading "models/" is removed,
  // and a name that is nothing else stays as an empty string. An array under "data" wins even when
  // empty, while an object there is passed over and "models" is read.
  for (const Case& c : {
           Case{R"({"data":[{"id":"b"},{"id":"B"},{"id":"a"},{"id":7},"x",{"name":"n"}]})",
                {"B", "a", "b"}},
           Case{R"({"models":[{"name":"models/x-1"},{"name":"y-2"},{"name":"models/"}]})",
                {"", "x-1", "y-2"}},
           Case{R"({"data":[],"models":[{"name":"z"}]})", {}},
           Case{R"({"data":{"id":"a"},"models":[{"name":"z"}]})", {"z"}},
           Case{R"([{"id":"a"}])", {}},
           Case{"not json", {}},
       }) {
    EXPECT_EQ(ParseModelNames(c.body), c.names) << c.body;
  }
}

TEST_F(ApiKeyTest, EveryAnswerHasItsMessage) {
  struct Case {
    Response response;
    std::string message;
    MessageIcon icon;
    std::vector<std::string> models;
  };
  // This is valid JSON with one id of 600000 bytes. The body is cut at the size cap before it is
  // parsed, so what remains yields no names and the 203 case reports none.
  const std::string big = R"({"data":[{"id":")" + std::string(600000, 'x') + R"("}]})";
  // A 203 counts as success just as 200 does. The redirect is reported as it stands and not
  // followed, so the request with its key goes no further than the first host.
  for (const Case& c : {
           Case{Response(200, R"({"models":[{"name":"models/x-1"},{"name":"y-2"}]})"),
                "Connection OK \u2014 loaded 2 models.",
                MessageIcon::kInformation,
                {"x-1", "y-2"}},
           Case{Response(200, R"({"data":[]})"),
                "Connection OK (HTTP 200), but no models were parsed.",
                MessageIcon::kInformation,
                {}},
           Case{Response(203, big),
                "Connection OK (HTTP 203), but no models were parsed.",
                MessageIcon::kInformation,
                {}},
           Case{Response(401, "{}"),
                "Authentication failed (HTTP 401). Check the API key.",
                MessageIcon::kWarning,
                {}},
           Case{Response(403, "{}"),
                "Authentication failed (HTTP 403). Check the API key.",
                MessageIcon::kWarning,
                {}},
           Case{Response(429, "{}"), "Unexpected response (HTTP 429).", MessageIcon::kWarning, {}},
           Case{Response(500, "{}"), "Unexpected response (HTTP 500).", MessageIcon::kWarning, {}},
           Case{Response::redirect("https://elsewhere.test/"),
                "Unexpected response (HTTP 302).",
                MessageIcon::kWarning,
                {}},
       }) {
    Answer(c.response);
    const KeyTestOutcome outcome = Test(3);
    EXPECT_EQ(outcome.message, c.message);
    EXPECT_EQ(outcome.icon, c.icon);
    EXPECT_EQ(outcome.models, c.models);
    EXPECT_THAT(outcome.message, Not(HasSubstr("secret")));
  }
}

// The body sent is three times the cap. The transfer stops early but still counts as a success
// with no error text, and the result may run past the cap by less than one more cap's length.
TEST_F(ApiKeyTest, TheBodyIsCutJustPastItsCap) {
  const std::string big(3 * kMaxModelListBytes, 'x');
  Answer(Response(200, big));
  const HttpGetResult result = HttpGet(server.url("/models"), {}, kShortLimits);
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.error, "");
  EXPECT_GT(result.body.size(), kMaxModelListBytes);
  EXPECT_LT(result.body.size(), 2 * kMaxModelListBytes);
}

TEST_F(ApiKeyTest, ServersThatNeverAnswerOrRefuseEndInTheFailureMessage) {
  // The server holds its reply for 20 seconds while the client limits below are 200 and 300 ms, so
  // finishing within 5 seconds proves that the client gave up by itself. Error 28 is libcurl's
  // timeout.
  Answer(Response(200, "{}").after(std::chrono::seconds(20)));
  const auto started = std::chrono::steady_clock::now();
  const KeyTestOutcome silent = RunApiKeyTest(
      2, kKey, Bases(), {std::chrono::milliseconds(200), std::chrono::milliseconds(300)});
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  EXPECT_THAT(silent.message, HasSubstr("Test failed: Request failed (libcurl error 28: "));
  EXPECT_EQ(silent.icon, MessageIcon::kError);

  // Port 1 on loopback normally has no listener, so the connection is refused at once, which is
  // libcurl error 7. Only the first and fourth addresses are filled in because only providers 1
  // and 4 are tried. Provider 4 matters here since its URL contains the key, which must not reach
  // the message.
  const ProviderBaseUrls closed{"http://127.0.0.1:1", "", "", "http://127.0.0.1:1"};
  for (int provider : {1, 4}) {
    const KeyTestOutcome refused = RunApiKeyTest(provider, kKey, closed, kShortLimits);
    EXPECT_THAT(refused.message, HasSubstr("Test failed: Request failed (libcurl error 7: "));
    EXPECT_THAT(refused.message, Not(HasSubstr("secret")));
  }
}

// Valid provider numbers run from 1 to 4, so 0 and 5 lie just outside. A key with a line break
// would split its header and add a second one, here x-other, so it is refused.
TEST_F(ApiKeyTest, NoRequestWithoutAProviderOrAKey) {
  struct Case {
    int provider;
    std::string key;
    std::string message;
  };
  for (const Case& c :
       {Case{0, kKey, "Select a provider first."}, Case{5, kKey, "Select a provider first."},
        Case{3, "", "Enter an API key first."},
        Case{1, "sk\r\nx-other: 1", "The API key must not contain line breaks."}}) {
    EXPECT_EQ(Test(c.provider, c.key).message, c.message);
  }
  // The count covers all four cases together: each is turned down before the network is touched.
  EXPECT_EQ(server.request_count(), 0u);
}

// A match returns the index and the listed spelling, so "GPT-4O" gives 2 and "gpt-4o". Without a
// match nothing is selected and the typed text is kept, so a model missing from the list can still
// be used.
TEST(ChooseModelTest, TheTypedModelSelectsItsListedNameIgnoringCase) {
  const std::vector<std::string> names = {"B", "a", "gpt-4o"};
  EXPECT_EQ(ChooseModel(names, "GPT-4O").selected, 2);
  EXPECT_EQ(ChooseModel(names, "GPT-4O").text, "gpt-4o");
  EXPECT_EQ(ChooseModel(names, "b").selected, 0);
  EXPECT_EQ(ChooseModel(names, "mine").selected, std::nullopt);
  EXPECT_EQ(ChooseModel(names, "mine").text, "mine");
  EXPECT_EQ(ChooseModel(names, "").text, "");
}

}  // namespace
}  // namespace tarvelin::gui
