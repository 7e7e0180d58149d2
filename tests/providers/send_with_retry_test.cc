/*
 * Exercises the four retrying senders against a local HTTP server, from headers and body to log
 * records and error texts. A test sets a route, builds a ProviderRequest, and calls send(), which
 * picks the provider's function and supplies the server's address and a fake clock. Waits are
 * recorded instead of slept, so schedules of several minutes are compared to the nanosecond. One
 * test runs in a child process because it lowers the descriptor limit. The last two check the
 * interval arithmetic by itself, without a server.
 */
#include "quarnel/providers/send_with_retry.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <vector>

#include "base/unique_fd.h"
#include "quarnel/i18n/translate.h"
#include "quarnel/providers/provider_requests.h"
#include "support/fake_retry_timing.h"
#include "support/held_descriptors.h"
#include "support/http_server.h"
#include "support/log_lines.h"
#include "support/temp_dir.h"
#include "support/test_in_child.h"

namespace tarvelin {
namespace {

using namespace std::chrono_literals;
using ServerResponse = testing::Response;
using testing::kMiddleDraw;
using testing::RecordedRequest;
using testing::TestHttpServer;

// A distinctive text, so that finding it in a log or message can only mean the key got there.
// Server replies echo it on purpose to check the masking.
constexpr std::string_view kKey = "sk-test-7Qz9";
enum class Provider { kOpenAi, kDeepSeek, kAnthropic, kGemini };

struct ProviderCase {
  Provider provider;
  std::string path;
  // Sent with the request and also compared one by one with what the server received.
  http::Headers headers;
  std::string success_body;
  std::string name;
};

const std::string kGeminiModel = "gemini-3.5-flash-lite";

// The order matters: tests pick rows by number, 0 for OpenAI, 1 for DeepSeek, 2 for Anthropic and
// 3 for Gemini. Insert a new provider at the end or adjust those indexes.
std::vector<ProviderCase> provider_cases() {
  const std::string key(kKey);
  const std::string chat_reply = R"({"choices":[{"message":{"content":"- ok"}}]})";
  return {
      {Provider::kOpenAi,
       "/v1/chat/completions",
       {{"Authorization", "Bearer " + key}, {"Content-Type", "application/json"}},
       chat_reply,
       "OpenAI"},
      {Provider::kDeepSeek,
       "/v1/chat/completions",
       {{"Authorization", "Bearer " + key}, {"Content-Type", "application/json"}},
       chat_reply,
       "DeepSeek"},
      {Provider::kAnthropic,
       "/v1/messages",
       {{"x-api-key", key},
        {"anthropic-version", "2023-06-01"},
        {"content-type", "application/json"}},
       R"({"content":[{"type":"text","text":"- ok"}]})",
       "Anthropic"},
      {Provider::kGemini,
       "/v1beta/models/" + kGeminiModel + ":generateContent",
       {{"x-goog-api-key", key}, {"Content-Type", "application/json"}},
       R"({"candidates":[{"content":{"parts":[{"text":"- ok"}]}}]})",
       "Gemini"},
  };
}

// The log target under which a provider's records are filed. Filtering by it lets several
// providers write to one log file without mixing up their expected records.
std::string target_of(Provider provider) {
  switch (provider) {
    case Provider::kOpenAi:
      return "tarvelin_lib::quarnel::analyzers::openai";
    case Provider::kDeepSeek:
      return "tarvelin_lib::quarnel::analyzers::deepseek";
    case Provider::kAnthropic:
      return "tarvelin_lib::quarnel::analyzers::anthropic";
    case Provider::kGemini:
      return "tarvelin_lib::quarnel::analyzers::gemini";
  }
  // Reached just for a value outside the enum; it keeps the function from ending without a return.
  return {};
}

// The time-out runs on the real clock, unlike the waits between attempts. value() is taken
// unchecked, so the client must be buildable with these settings.
http::HttpClient client(std::chrono::milliseconds timeout = 5s) {
  return http::HttpClientBuilder().timeout(timeout).build().value();
}

class SendWithRetryTest : public LogTest {
 protected:
  SendContext context() {
    const std::string base = server_.base_url();
    // All four endpoints point at the one test server; the path alone tells the providers apart,
    // and OpenAI and DeepSeek share even that.
    return SendContext{.endpoints = {base, base, base, base}, .timing = fake_.timing()};
  }

  // The URL is the Gemini one for every provider. The other senders build their address from the
  // endpoints in the context, which the path check in EachProviderPostsItsPathHeadersAndBody
  // confirms.
  ProviderRequest request(const ProviderCase& c, std::string body = R"({"m":1})") {
    return ProviderRequest{.client = client(),
                           .headers = c.headers,
                           .body = std::move(body),
                           .url = gemini_generate_url(server_.base_url(), kGeminiModel)};
  }

  // The default policy is the full budget of 300 s on the fake clock. Tests that need few attempts
  // pass a shorter one.
  SendResult send(Provider provider, const ProviderRequest& request,
                  const RetryPolicy& policy = {}) {
    const SendContext sends = context();
    switch (provider) {
      case Provider::kOpenAi:
        return openai_send_with_retry(policy, request, sends);
      case Provider::kDeepSeek:
        return deepseek_send_with_retry(policy, request, sends);
      case Provider::kAnthropic:
        return anthropic_send_with_retry(policy, request, sends);
      case Provider::kGemini:
        return gemini_send_with_retry(policy, request, sends);
    }
    return permanent_error("unreachable");
  }

  // Everything a key must never reach: the log file, the host's lines, and the error text.
  void expect_no_key(const std::string& log, const SendResult& result) {
    // The file must have been opened by the test beforehand. A successful result has no error
    // text, so there just the log file and the host's lines are searched.
    EXPECT_EQ(testing::TempDir::read(log).find(kKey), std::string::npos);
    for (const std::string& line : received_lines()) {
      EXPECT_EQ(line.find(kKey), std::string::npos) << line;
    }
    if (!result) {
      EXPECT_EQ(result.error().message.find(kKey), std::string::npos);
    }
  }

  TestHttpServer server_;
  testing::FakeRetryTiming fake_;
};

TEST_F(SendWithRetryTest, EachProviderPostsItsPathHeadersAndBody) {
  // One body serves all providers: the senders pass it on unread, so its shape need not suit the
  // provider. The line break and quotes in the prompt would reveal any second round of escaping.
  const std::string body = request_body(OpenAIRequest{.model = "gpt-5",
                                                      .max_tokens = std::nullopt,
                                                      .max_completion_tokens = 128000,
                                                      .messages = {{.content = "p\n\"q\""}}});
  for (const ProviderCase& c : provider_cases()) {
    // Requests pile up on the shared server, and the count of one below holds per provider.
    server_.clear_requests();
    server_.route("POST", c.path, ServerResponse(200, c.success_body));
    const SendResult result = send(c.provider, request(c, body));
    ASSERT_TRUE(result) << c.name << ": " << result.error().message;
    EXPECT_EQ(result->recommendations, std::vector<std::string>{"ok"});
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u) << c.name;
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, c.path);
    EXPECT_EQ(requests[0].body, body);
    for (const auto& [name, value] : c.headers) {
      EXPECT_EQ(requests[0].header(name), value) << c.name << " " << name;
    }
    // One Content-Type, no form type of curl's, no continue handshake.
    int content_types = 0;
    // A lookup by name could hide a duplicate, so the list is walked and counted. The length check
    // of 12 makes the prefix comparison an exact one that ignores case.
    for (const auto& [name, value] : requests[0].headers) {
      if (name.size() == 12 && ::strncasecmp(name.c_str(), "content-type", 12) == 0) {
        ++content_types;
      }
    }
    EXPECT_EQ(content_types, 1) << c.name;
    EXPECT_FALSE(requests[0].header("Expect")) << c.name;
  }
  // A success at the first attempt must not wait at all, for any of the four.
  EXPECT_TRUE(fake_.sleeps().empty());
}

TEST_F(SendWithRetryTest, UnauthorizedIsOneAttemptAndAPermanentErrorThatHidesTheKey) {
  const std::string log = open_file("ai.log");
  // The body repeats the key, as a provider might when it rejects one. The expected texts have ***
  // in its place.
  const std::string echo = R"({"error":"invalid key )" + std::string(kKey) + R"("})";
  for (const ProviderCase& c : provider_cases()) {
    server_.clear_requests();
    server_.route("POST", c.path, ServerResponse(401, echo));
    const SendResult result = send(c.provider, request(c));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, SendError::Kind::kPermanent);
    EXPECT_EQ(result.error().message,
              c.name + R"( API error: Status 401 Unauthorized, {"error":"invalid key ***"})");
    EXPECT_EQ(server_.request_count(), 1u) << c.name;
    // Only Gemini logs a permanent status.
    const auto records = log_records(log, target_of(c.provider));
    // The log file grows over the loop, but records are picked by target, so earlier providers do
    // not disturb the emptiness check.
    if (c.provider == Provider::kGemini) {
      EXPECT_EQ(records, std::vector<std::string>{
                             R"(Gemini API request failed with status 401 Unauthorized: )"
                             R"({"error":"invalid key ***"})"});
    } else {
      EXPECT_TRUE(records.empty()) << c.name;
    }
    expect_no_key(log, result);
  }
  EXPECT_TRUE(fake_.sleeps().empty());
}

// 429 and 500 to 599 are worth another attempt; the other statuses here end the call at once. The
// rows 599 and 600 mark the upper edge, and 302 shows that a redirect status counts as a permanent
// failure.
TEST_F(SendWithRetryTest, StatusesOutsideTheSuccessRange) {
  const struct {
    int status;
    bool transient;
  } cases[] = {{400, false}, {403, false}, {404, false}, {422, false}, {600, false},
               {302, false}, {429, true},  {500, true},  {503, true},  {599, true}};
  // A budget of one second with undrawn jitter: waits of 0.5 s, then 0.75 s would pass it.
  const RetryPolicy policy{.max_elapsed_time = 1s};
  // Traced with the 1 s budget: the first attempt fails, 0.5 s is waited, the second fails, and
  // 0.5 + 0.75 = 1.25 s would exceed the budget. A transient status therefore means 2 requests, a
  // permanent one 1.
  const ProviderCase openai = provider_cases()[0];
  for (const auto& c : cases) {
    server_.clear_requests();
    server_.route("POST", openai.path, ServerResponse(c.status, "nope"));
    const SendResult result = send(Provider::kOpenAi, request(openai), policy);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind,
              c.transient ? SendError::Kind::kTransient : SendError::Kind::kPermanent)
        << c.status;
    EXPECT_EQ(server_.request_count(), c.transient ? 2u : 1u) << c.status;
  }
  // The route still answers with the last row of the table, 599, a number without a standard
  // reason phrase. Reordering the rows would break this line.
  EXPECT_EQ(send(Provider::kOpenAi, request(openai), policy).error().message,
            "OpenAI API error: Status 599 <unknown status code>, nope");
}

TEST_F(SendWithRetryTest, ServerErrorThenSuccessRetriesAndSucceeds) {
  const std::string log = open_file("ai.log");
  const ProviderCase openai = provider_cases()[0];
  // Atomic because the handler runs on a server thread while the test waits in send().
  std::atomic<int> calls{0};
  server_.route("POST", openai.path, ServerResponse::computed([&](const RecordedRequest&) {
                  // The old value is compared, so just the first call gets the 503 and later ones
                  // succeed.
                  if (calls++ == 0) {
                    return ServerResponse(503, "busy " + std::string(kKey));
                  }
                  return ServerResponse(200, openai.success_body);
                }));
  const SendResult result = send(Provider::kOpenAi, request(openai));
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(result->raw_response, "- ok");
  EXPECT_EQ(server_.request_count(), 2u);
  // One wait of the plain first interval: the fake source's default draw sits in the middle of the
  // range, where the jitter cancels out.
  EXPECT_EQ(fake_.sleeps(), std::vector<std::chrono::nanoseconds>{500ms});
  EXPECT_EQ(log_records(log, target_of(Provider::kOpenAi)),
            std::vector<std::string>{
                "OpenAI API server error (503 Service Unavailable). Retrying... Error: busy ***"});
  expect_no_key(log, result);
}

// The server asks for 120 s in Retry-After, yet the recorded wait is the computed one. With the
// draw at 0 it is 500 ms × (1 − 0.5) = 250 ms.
TEST_F(SendWithRetryTest, RateLimitWaitsTheComputedDelayNotRetryAfter) {
  const std::string log = open_file("ai.log");
  const ProviderCase gemini = provider_cases()[3];
  std::atomic<int> calls{0};
  server_.route("POST", gemini.path, ServerResponse::computed([&](const RecordedRequest&) {
                  if (calls++ == 0) {
                    return ServerResponse(429, "slow").with_header("Retry-After", "120");
                  }
                  return ServerResponse(200, gemini.success_body);
                }));
  fake_.set_draw(0);  // r = 0: the shortest delay, half the first interval
  ASSERT_TRUE(send(Provider::kGemini, request(gemini)));
  EXPECT_EQ(fake_.sleeps(), std::vector<std::chrono::nanoseconds>{250ms});
  EXPECT_EQ(log_records(log, target_of(Provider::kGemini)).front(),
            "Gemini API rate limit hit (429). Retrying... Error: slow");
}

// The budget is checked before a wait, not after it: the waits add up to 248.746 s, and another 60
// s would make 308.746 s, so the fifteenth failure is returned without waiting.
TEST_F(SendWithRetryTest, TheWholeBudgetScheduleUnderAFakeClock) {
  const std::string log = open_file("ai.log");
  const ProviderCase deepseek = provider_cases()[1];
  server_.route("POST", deepseek.path, ServerResponse(503, "down"));
  const SendResult result = send(Provider::kDeepSeek, request(deepseek));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, SendError::Kind::kTransient);
  EXPECT_EQ(result.error().message, "DeepSeek API error: Status 503 Service Unavailable, down");
  // 15 attempts, 14 waits of the nominal intervals (each grown from the previous one rounded
  // to the nanosecond); the next 60 s wait would pass 300 s.
  EXPECT_EQ(server_.request_count(), 15u);
  // Rounding shows from the tenth wait on: 12814453125 ns × 1.5 = 19221679687.5, rounded up to
  // 19221679688. The twelfth, 43248779298 ns, would grow to about 64.87 s and is held at the 60 s
  // ceiling.
  const std::vector<std::chrono::nanoseconds> expected = {
      500ms,        750ms,        1125ms,        1687500us,     2531250us,     3796875us,
      5695312500ns, 8542968750ns, 12814453125ns, 19221679688ns, 28832519532ns, 43248779298ns,
      60s,          60s};
  EXPECT_EQ(fake_.sleeps(), expected);
  EXPECT_NEAR(std::chrono::duration<double>(fake_.elapsed()).count(), 248.746, 0.001);
  // The last attempt is logged like the others although no wait follows it, so there is one record
  // per attempt and not per wait.
  EXPECT_EQ(log_records(log, target_of(Provider::kDeepSeek)).size(), 15u);
}

TEST_F(SendWithRetryTest, SlowAttemptsCountAgainstTheBudget) {
  const ProviderCase anthropic = provider_cases()[2];
  server_.route("POST", anthropic.path, ServerResponse::computed([&](const RecordedRequest&) {
                  // The clock moves while the request is in progress, so the sender sees the time
                  // as already spent when the reply arrives.
                  fake_.advance(30s);  // as if each attempt ran into a 30 s time-out
                  return ServerResponse(503, "slow");
                }));
  const SendResult result = send(Provider::kAnthropic, request(anthropic));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, SendError::Kind::kTransient);
  // Nine attempts take 270 s and the eight waits between them about 24.6 s, together 294.6 s. The
  // next wait of 12.8 s would pass 300 s, whereas without the slow attempts there would be 15.
  EXPECT_EQ(server_.request_count(), 9u);
}

TEST_F(SendWithRetryTest, AnUnbuildableUrlIsTransientUntilTheBudgetEnds) {
  const std::string log = open_file("ai.log");
  ProviderRequest broken = request(provider_cases()[3]);
  // The opening bracket is never closed, so no host can be read from it. Gemini is used here
  // because its sender takes the URL from the request.
  broken.url = "http://[not a host/v1beta/models/m:generateContent";
  const SendResult result = send(Provider::kGemini, broken);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, SendError::Kind::kTransient);
  EXPECT_TRUE(result.error().message.starts_with("Failed to execute HTTP request to Gemini: "))
      << result.error().message;
  // Failing before anything is sent follows the same schedule as a 503: 15 attempts with 14 waits
  // between them.
  EXPECT_EQ(fake_.sleeps().size(), 14u);
  const auto records = log_records(log, target_of(Provider::kGemini));
  ASSERT_EQ(records.size(), 15u);
  EXPECT_TRUE(records[0].starts_with("HTTP request to Gemini API failed: ")) << records[0];
  EXPECT_TRUE(records[0].ends_with(". Retrying...")) << records[0];
}

// A request that waited its longest for a descriptor is not sent again: the crawl ends for the
// shortage, and a retry would only find it again. The child runs no server, whose threads would
// need descriptors of their own meanwhile.
TEST(SendWithRetryShortageTest, AShortageOfDescriptorsIsNotRetried) {
  // The same test body runs in two roles: the child takes this branch, the parent skips it and
  // starts the child below. Lowering the limit in the parent would affect the tests that follow.
  if (testing::child_plan()) {
    // Both the soft and the hard limit are set. The number returns in the expected message as "all
    // 64 descriptors".
    const rlimit limit{64, 64};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    const ProviderCase openai = provider_cases()[0];
    const std::string base = "http://127.0.0.1:1";
    testing::FakeRetryTiming fake;
    // The client is built while descriptors are still free, and its 200 ms wait keeps the test
    // short. The URL stays empty because the OpenAI sender uses the endpoint instead.
    const ProviderRequest starved{
        .client = http::HttpClientBuilder().descriptor_wait(200ms).build().value(),
        .headers = openai.headers,
        .body = R"({"m":1})",
        .url = {}};
    // Declared outside the block so that it outlives it. The starting text would show in the
    // message check if the sender's result were never assigned.
    SendResult result = permanent_error("not sent");
    // The sanitizers check a virtual call with a descriptor of their own the first time they
    // meet its type: the log's catalogue, which says the wait, is built while descriptors are
    // free.
    static_cast<void>(translate("log.descriptor_shortage_wait"));
    {
      // The block ends right after the call, which releases the held descriptors before the checks
      // below may need some for their output.
      const std::vector<base::UniqueFd> held = testing::hold_descriptors_leaving(0);
      result = openai_send_with_retry(
          {}, starved, SendContext{.endpoints = {base, base, base, base}, .timing = fake.timing()});
    }
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message,
              "Failed to execute HTTP request: error sending request for url (" + base +
                  "/v1/chat/completions): too many open files: all 64 descriptors this process "
                  "may hold are in use");
    // The policy is the default one with its whole budget left, so an empty list shows that the
    // kind of failure, not the budget, prevented the retry.
    EXPECT_TRUE(fake.sleeps().empty());
    // The child has to end here; what follows is the parent's part.
    testing::exit_child();
  }
  testing::TempDir dir;
  // The child's failed checks reach the parent just as an exit status, so its output is kept in a
  // file and printed when that is not 0.
  EXPECT_EQ(testing::run_in_child("send", dir.file("output")), 0)
      << testing::TempDir::read(dir.file("output"));
}

TEST_F(SendWithRetryTest, AServerThatNeverAnswersIsBoundedByTheClientTimeOut) {
  const ProviderCase openai = provider_cases()[0];
  // The reply is held back for 60 s, far beyond the client's 300 ms, so the attempt can end
  // through the time-out alone.
  server_.route("POST", openai.path, ServerResponse(200, openai.success_body).after(60s));
  ProviderRequest slow = request(openai);
  slow.client = client(300ms);
  // A budget shorter than the first wait: one attempt.
  const SendResult result = send(Provider::kOpenAi, slow, RetryPolicy{.max_elapsed_time = 0s});
  ASSERT_FALSE(result);
  // A time-out counts as transient even though nothing was retried: the kind tells what went
  // wrong, not whether the budget allowed another attempt.
  EXPECT_EQ(result.error().kind, SendError::Kind::kTransient);
  EXPECT_TRUE(result.error().message.starts_with("Failed to execute HTTP request: "))
      << result.error().message;
  EXPECT_EQ(server_.request_count(), 1u);
}

TEST_F(SendWithRetryTest, RepliesAreReadOnlyUpToTheCap) {
  const ProviderCase openai = provider_cases()[0];
  // Ten bytes above the cap of 16777216 bytes, which is 16 × 1024 × 1024.
  const std::string huge(kMaxProviderReplyBytes + 10, ' ');
  server_.route("POST", openai.path, ServerResponse(200, huge));
  EXPECT_EQ(send(Provider::kOpenAi, request(openai)).error().message,
            "Failed to parse response as UTF-8: the reply is larger than 16777216 bytes");
  // With an error status the status itself is still reported; a body over the cap is merely
  // replaced by a fixed text, where a 200 turns into a read error.
  server_.route("POST", openai.path, ServerResponse(400, huge));
  EXPECT_EQ(send(Provider::kOpenAi, request(openai)).error().message,
            "OpenAI API error: Status 400 Bad Request, Unable to read error response");
  // Exactly the cap is still read.
  server_.route(
      "POST", openai.path,
      ServerResponse(200,
                     openai.success_body +
                         std::string(kMaxProviderReplyBytes - openai.success_body.size(), ' ')));
  // The filling is blanks after the JSON value, which the format permits, so the padded reply
  // still parses and its size alone is being tested.
  EXPECT_TRUE(send(Provider::kOpenAi, request(openai)));
}

TEST_F(SendWithRetryTest, ASuccessfulReplyEchoingTheKeyIsLoggedMasked) {
  const std::string log = open_file("ai.log");
  const ProviderCase openai = provider_cases()[0];
  const std::string reply =
      R"({"choices":[{"message":{"content":"- key )" + std::string(kKey) + R"("}}]})";
  server_.route("POST", openai.path, ServerResponse(200, reply));
  const SendResult result = send(Provider::kOpenAi, request(openai));
  ASSERT_TRUE(result);
  // The mask is applied to the returned text as well as to the log, so a model answer that
  // contains the key is changed for the caller too.
  EXPECT_EQ(result->raw_response, "- key ***");
  expect_no_key(log, result);
  // Without a received line the search for the key would pass on nothing, so this shows there was
  // something to search.
  EXPECT_FALSE(received_lines().empty());
}

// The draw is spread over the interval × (1 − factor) to the interval × (1 + factor), with the
// factor held between 0 and 1. For 500 ms and 0.5 that is 250 to 750 ms; a factor of 2.0 acts as
// 1.0 and gives 0 to 1000 ms, and -1.0 acts as no jitter.
TEST(JitteredInterval, FactorAndDrawTable) {
  const struct {
    double factor;
    std::uint64_t bits;
    std::chrono::nanoseconds expected;
  } cases[] = {
      {0.5, 0, 250ms},
      {0.5, kMiddleDraw, 500ms},
      {0.5, ~std::uint64_t{0}, 750ms},  // just under 1.5 × the interval, rounded
      {0.0, ~std::uint64_t{0}, 500ms},
      {-1.0, ~std::uint64_t{0}, 500ms},
      {2.0, 0, 0ms},
      {2.0, ~std::uint64_t{0}, 1000ms},
      {1.0, kMiddleDraw, 500ms},
  };
  for (const auto& c : cases) {
    int draws = 0;
    const auto delay = jittered_interval(500ms, c.factor, [&] {
      ++draws;
      return c.bits;
    });
    EXPECT_EQ(delay, c.expected) << c.factor << " " << c.bits;
    // A factor of zero or less leaves nothing to draw for, so the source must not be called;
    // otherwise it is called exactly once.
    EXPECT_EQ(draws, c.factor > 0 ? 1 : 0) << c.factor;
  }
  // The process's own source keeps the first delay within [0.25 s, 0.75 s).
  for (int i = 0; i < 20; ++i) {
    // No source is passed, so the values are random and just the bounds can be checked; twenty
    // rounds make a wrong range likely to show.
    const auto delay = jittered_interval(500ms, 0.5);
    EXPECT_GE(delay, 250ms);
    EXPECT_LT(delay, 750ms);
  }
}

TEST(GrownInterval, GrowsByTheMultiplierUpToTheCeiling) {
  EXPECT_EQ(grown_interval(500ms, 1.5, 60s), 750ms);
  // 43248779297 ns × 1.5 is about 64.87 s, so the ceiling applies. The next line shows that an
  // interval already at the ceiling stays there.
  EXPECT_EQ(grown_interval(43248779297ns, 1.5, 60s), 60s);
  EXPECT_EQ(grown_interval(60s, 1.5, 60s), 60s);
  EXPECT_EQ(grown_interval(1ns, 1.5, 60s), 2ns);  // 1.5 ns rounds to 2
  // The product is far beyond what a nanosecond count can hold, so the ceiling must be applied
  // before the value is turned back into an integer.
  EXPECT_EQ(grown_interval(1s, 1e300, 60s), 60s);
  // A negative product ends at zero, so a wait can never be negative.
  EXPECT_EQ(grown_interval(1s, -2.0, 60s), 0ns);
}

}  // namespace
}  // namespace tarvelin
