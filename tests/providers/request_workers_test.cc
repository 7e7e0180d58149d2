/*
 * Runs the four request workers against a local HTTP server and checks the whole path from model,
 * prompt and key to the message handed back. A table gives for each worker the path, body and key
 * header the server must see and the warning that may be logged. Two further tests cover keys that
 * cannot be a header value and the wording of permanent and transient failures. Waiting is done on
 * a fake clock, so the retry budget of minutes costs no real time.
 */
#include "quarnel/providers/request_workers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/log_lines.h"
#include "support/provider_mock.h"

namespace tarvelin {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using testing::Response;

using Worker = WorkerMessage (*)(const std::string&, const std::string&, const std::string&,
                                 const SendContext&);

// The content is itself a JSON array written as a string. After one round of unescaping it is the
// text ["one","two"], which is then parsed as the list of recommendations.
const std::string kChatReply = R"({"choices":[{"message":{"content":"[\"one\",\"two\"]"}}]})";
const std::string kAnthropicReply = R"({"content":[{"type":"text","text":"[\"one\",\"two\"]"}]})";
const std::string kGeminiReply =
    R"({"candidates":[{"content":{"parts":[{"text":"[\"one\",\"two\"]"}]}}]})";

struct WorkerCase {
  const char* name;
  Worker worker;
  std::string model;
  std::string path;
  std::string reply;
  std::string body;                      // with the prompt "P"
  // A flat pair: element 0 is the header name and element 1 its value. Both must be present,
  // because the test indexes them without a check.
  std::vector<std::string> key_headers;  // name, expected value with the key "k"
  std::string warning;                   // the unlisted-model line, when one is due
};

// The rows cover both limit members for OpenAI and the fallback of 4096 for models without a
// listed limit. DeepSeek gets 1024 and Gemini sends no limit. The Anthropic row with a leading
// blank shows that names are not trimmed before the lookup: the blank makes the model unlisted and
// also reaches the body and the warning, hence the two blanks there.
std::vector<WorkerCase> worker_cases() {
  // limit is a complete member, name included, because OpenAI models differ in which of the two
  // names they take.
  const auto chat = [](const std::string& model, const std::string& limit) {
    return R"({"model":")" + model + R"(",)" + limit +
           R"(,"messages":[{"role":"user","content":"P"}]})";
  };
  const auto anthropic = [](const std::string& model, const std::string& tokens) {
    return R"({"model":")" + model + R"(","max_tokens":)" + tokens +
           R"(,"messages":[{"role":"user","content":[{"type":"text","text":"P"}]}]})";
  };
  return {
      {"OpenAiListedTokens",
       openai_request_worker,
       "GPT-4o mini",
       "/v1/chat/completions",
       kChatReply,
       chat("GPT-4o mini", R"("max_tokens":16384)"),
       {"Authorization", "Bearer k"},
       ""},
      {"OpenAiCompletionTokens",
       openai_request_worker,
       "gpt-5",
       "/v1/chat/completions",
       kChatReply,
       chat("gpt-5", R"("max_completion_tokens":128000)"),
       {"Authorization", "Bearer k"},
       ""},
      {"OpenAiUnlisted",
       openai_request_worker,
       "gpt-5.6-luna",
       "/v1/chat/completions",
       kChatReply,
       chat("gpt-5.6-luna", R"("max_completion_tokens":4096)"),
       {"Authorization", "Bearer k"},
       "No output token limit is listed for OpenAI model gpt-5.6-luna; falling back to 4096"},
      {"DeepSeekFixedTokens",
       deepseek_request_worker,
       "deepseek-flash",
       "/v1/chat/completions",
       kChatReply,
       chat("deepseek-flash", R"("max_tokens":1024)"),
       {"Authorization", "Bearer k"},
       ""},
      {"AnthropicListed",
       anthropic_request_worker,
       "Claude-Sonnet-4-5",
       "/v1/messages",
       kAnthropicReply,
       anthropic("Claude-Sonnet-4-5", "64000"),
       {"x-api-key", "k"},
       ""},
      {"AnthropicLeadingSpaceUnlisted",
       anthropic_request_worker,
       " claude-haiku-4-5",
       "/v1/messages",
       kAnthropicReply,
       anthropic(" claude-haiku-4-5", "4096"),
       {"x-api-key", "k"},
       "No output token limit is listed for Anthropic model  claude-haiku-4-5; falling back to "
       "4096"},
      {"GeminiModelInPath",
       gemini_request_worker,
       "tuned/gemini-x",
       "/v1beta/models/tuned/gemini-x:generateContent",
       kGeminiReply,
       R"({"contents":[{"parts":[{"text":"P"}]}]})",
       {"x-goog-api-key", "k"},
       ""},
  };
}

class RequestWorkerTest : public ::testing::Test {
 protected:
  SendContext context() { return mock_.context(); }

  // mock_ must be declared before the two references: members are initialised in order of
  // declaration, and these bind to parts of it.
  testing::ProviderMock mock_;
  testing::TestHttpServer& server_ = mock_.server;
  testing::FakeRetryTiming& timing_ = mock_.timing;
  LogLines lines_;
};

TEST_F(RequestWorkerTest, EachWorkerPostsItsBodyAndHeadersAndReturnsTheAnswer) {
  for (const WorkerCase& c : worker_cases()) {
    SCOPED_TRACE(c.name);
    // The server and the collected lines live through the whole loop, so both are emptied per
    // case. Otherwise the count of one request would fail from the second case on, and an earlier
    // warning could be taken for this one's.
    server_.clear_requests();
    lines_.clear();
    // The route is set before the worker runs. Cases that share a path simply set it again with
    // their own reply.
    server_.route("POST", c.path, Response(200, c.reply));
    const WorkerMessage message = c.worker(c.model, "P", "k", context());
    ASSERT_TRUE(message) << message.error().message;
    EXPECT_EQ(message->recommendations, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(message->raw_response, R"(["one","two"])");
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, c.path);
    EXPECT_EQ(requests[0].body, c.body);
    EXPECT_EQ(requests[0].header(c.key_headers[0]), c.key_headers[1]);
    const auto lines = lines_.lines();
    if (c.warning.empty()) {
      EXPECT_THAT(lines, ::testing::Not(Contains(HasSubstr("No output token limit"))));
    } else {
      // The whole line must match here, while the branch above looks for a part of it, so that no
      // warning for whatever model slips through.
      EXPECT_THAT(lines, Contains(c.warning));
    }
  }
}

TEST_F(RequestWorkerTest, KeyThatIsNoValidHeaderValueSendsNothing) {
  for (const WorkerCase& c : worker_cases()) {
    // A line break would end the header and let the rest of the key start another one. The last
    // key is built with an explicit length of 4, since a plain literal would stop at the zero byte
    // and test just "sk".
    for (const std::string& key :
         std::vector<std::string>{"sk-\r\nX-Evil: 1", "sk-\n", std::string("sk\0x", 4)}) {
      const WorkerMessage message = c.worker(c.model, "P", key, context());
      ASSERT_FALSE(message) << c.name;
      EXPECT_EQ(message.error().message, "Failed to create API key header") << c.name;
    }
  }
  // Checked before the valid key below is sent, which does reach the server.
  EXPECT_EQ(server_.request_count(), 0u);
  // Letters beyond ASCII are allowed in a key.
  server_.route("POST", "/v1/messages", Response(200, kAnthropicReply));
  EXPECT_TRUE(anthropic_request_worker("claude-haiku-4-5", "P", "clé-ü", context()));
}

TEST_F(RequestWorkerTest, FailuresAreWordedByTheirKind) {
  // A 401 is permanent, so the worker gives up after a single request and puts "Permanent error: "
  // before the sender's message.
  server_.route("POST", "/v1/chat/completions", Response(401, "no"));
  const WorkerMessage rejected = openai_request_worker("gpt-5", "P", "k", context());
  ASSERT_FALSE(rejected);
  EXPECT_EQ(rejected.error().message,
            "Permanent error: OpenAI API error: Status 401 Unauthorized, no");
  EXPECT_EQ(server_.request_count(), 1u);

  server_.route("POST", "/v1/messages", Response(503, "busy"));
  const WorkerMessage busy = anthropic_request_worker("claude-haiku-4-5", "P", "k", context());
  ASSERT_FALSE(busy);
  EXPECT_THAT(busy.error().message, ::testing::StartsWith("Transient error after retries: "));
  EXPECT_THAT(busy.error().message, HasSubstr("busy"));
  // The budget, not the server, ended it: 15 attempts within 300 s on the fake clock.
  EXPECT_EQ(timing_.sleeps().size(), 14u);
  // The fake clock moves by the waits, so this bounds their sum; the time the local requests
  // really take is not what is measured.
  EXPECT_LE(timing_.elapsed(), std::chrono::seconds(300));
}

}  // namespace
}  // namespace tarvelin
