/*
 * Passes finished reply bodies to the four reply handlers and checks the recommendations, the
 * error wording and the log lines that come out. A body first has to be free of an API error, then
 * parse as the provider's record, then hold some text; the tables have rows that stop at each of
 * these stages. Text that gets through is split into recommendations, from a JSON array or from
 * bullet lines. The fixture collects log lines per test, so the expected lists depend on the order
 * of the calls within a test.
 */
#include "quarnel/providers/reply_handling.h"

#include <gtest/gtest.h>

#include "support/log_lines.h"

namespace tarvelin {
namespace {

// An outcome in one line: the recommendations joined by "|", or "permanent: " and the message.
std::string outcome(const SendResult& result) {
  // Both kinds get a prefix, so a failure that came back as transient would show in the comparison
  // instead of passing unnoticed.
  if (!result) {
    const bool permanent = result.error().kind == SendError::Kind::kPermanent;
    return (permanent ? "permanent: " : "transient: ") + result.error().message;
  }
  std::string joined;
  for (const std::string& entry : result->recommendations) {
    if (!joined.empty()) joined += "|";
    joined += entry;
  }
  return joined;
}

// content_json must already be a JSON string literal with its quotes and escapes, since it is
// pasted in unchanged. That is why callers write a raw literal holding "- one\n- two" with the
// backslashes intact.
std::string openai_body(std::string_view content_json) {
  return R"({"id":"c1","choices":[{"index":0,"message":{"role":"assistant","content":)" +
         std::string(content_json) + "}}]}";
}

class ReplyHandlingTest : public LogTest {};

// An error object without a type is quoted as the whole body, while a type or message of the wrong
// JSON type becomes "unknown". In the null content row, column 41 is the last letter of null,
// counted in the body as received and not in the sorted copy quoted after it.
TEST_F(ReplyHandlingTest, OpenAiReplies) {
  const struct {
    std::string body;
    std::string expected;
  } cases[] = {
      {openai_body(R"("[\"Add a title\",\"Use alt text\"]")"), "Add a title|Use alt text"},
      {openai_body(R"("- one\n- two")"), "one|two"},
      {R"({"error":{"type":"invalid_request_error","message":"bad"}})",
       "permanent: OpenAI API error: invalid_request_error - bad"},
      {R"({"error":{"message":"bad"}})",
       R"(permanent: OpenAI API error: {"error":{"message":"bad"}})"},
      {R"({"error":{"type":5,"message":null}})", "permanent: OpenAI API error: unknown - unknown"},
      {R"({"error":"quota"})", R"(permanent: OpenAI API error: {"error":"quota"})"},
      // A null error member, or the quoted word elsewhere, is no error.
      {R"({"error":null,"choices":[{"message":{"content":"- fine"}}]})", "fine"},
      {R"({"status":"error","choices":[{"message":{"content":"- fine"}}]})", "fine"},
      {openai_body(R"("- fix the \"error\" page")"), "fix the \"error\" page"},
      {R"({"choices":[]})", "permanent: Empty response content from OpenAI API"},
      // Parse failures quote a JSON body compactly with sorted members, any other as it came.
      {R"({"choices": [{"message": {"content": null}}], "b": 1, "a": 2})",
       "permanent: Failed to parse OpenAI API response: invalid type: null, expected a string at "
       "line 1 column 41. Raw response: "
       R"({"a":2,"b":1,"choices":[{"message":{"content":null}}]})"},
      {"<html>\"error\"</html>",
       "permanent: Failed to parse OpenAI API response: expected value at line 1 column 1. Raw "
       "response: <html>\"error\"</html>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(handle_openai_reply(c.body)), c.expected) << c.body;
  }
}

TEST_F(ReplyHandlingTest, SuccessKeepsTheModelTextAndLogsTheBody) {
  // The fence makes the text neither a JSON array nor bullet lines. The call still succeeds, with
  // an empty list and the text kept in raw_response, so an empty list alone is no failure.
  const std::string body = openai_body(R"("```json\n[\"a\"]\n```")");
  const SendResult result = handle_openai_reply(body);
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->recommendations.empty());
  EXPECT_EQ(result->raw_response, "```json\n[\"a\"]\n```");
  // The log line holds the body exactly as received, with its JSON escapes, unlike raw_response
  // above.
  EXPECT_EQ(received_lines(), std::vector<std::string>{"Raw OpenAI API response: " + body});
}

TEST_F(ReplyHandlingTest, DeepSeekAndAnthropicNameThemselves) {
  EXPECT_EQ(outcome(handle_deepseek_reply(std::string(R"({"choices":[]})"))),
            "permanent: Empty response content from DeepSeek API");
  EXPECT_EQ(outcome(handle_deepseek_reply(std::string(R"({"error":{"type":"t","message":"m"}})"))),
            "permanent: DeepSeek API error: t - m");
  EXPECT_EQ(outcome(handle_anthropic_reply(std::string(R"({"content":[]})"))),
            "permanent: Empty response content from Anthropic API");
  // Just the first block is used: "- b" in the second block adds no recommendation.
  EXPECT_EQ(outcome(handle_anthropic_reply(
                std::string(R"({"content":[{"type":"text","text":"- a"},{"text":"- b"}]})"))),
            "a");
  // Column 28 is the brace that closes the block, the point where the missing text member becomes
  // certain.
  EXPECT_EQ(outcome(handle_anthropic_reply(std::string(R"({"content":[{"type":"image"}]})"))),
            "permanent: Failed to parse Anthropic API response: missing field `text` at line 1 "
            "column 28. Raw response: {\"content\":[{\"type\":\"image\"}]}");
  // A BodyReadError stands for a body that could not be read. There is nothing to log as raw text
  // then, so the six calls of this test leave five lines.
  EXPECT_EQ(outcome(handle_anthropic_reply(BodyReadError{"connection reset"})),
            "permanent: Failed to parse response as UTF-8: connection reset");
  EXPECT_EQ(
      received_lines(),
      (std::vector<std::string>{
          R"(Raw DeepSeek API response: {"choices":[]})",
          R"(Raw DeepSeek API response: {"error":{"type":"t","message":"m"}})",
          R"(Raw Anthropic API response: {"content":[]})",
          R"(Raw Anthropic API response: {"content":[{"type":"text","text":"- a"},{"text":"- b"}]})",
          R"(Raw Anthropic API response: {"content":[{"type":"image"}]})",
      }));
}

// An error object wins over usable candidates in the same reply, as the 429 row shows. Without
// one, a first part lacking text is a failure even when a later part has some.
TEST_F(ReplyHandlingTest, GeminiReplies) {
  const struct {
    std::string body;
    std::string expected;
  } cases[] = {
      {R"({"candidates":[{"content":{"parts":[{"text":"[\"x\"]"},{"text":"y"}]}}]})", "x"},
      {"{}", "permanent: Empty or invalid content in Gemini API response"},
      {R"({"candidates":[{"content":{"parts":[{},{"text":"later"}]}}]})",
       "permanent: Empty or invalid content in Gemini API response"},
      {R"({"candidates":[{"content":{"parts":[{"text":"- a"}]}}],)"
       R"("error":{"code":429,"message":"slow down","status":"RESOURCE_EXHAUSTED"}})",
       "permanent: Gemini API error [429 RESOURCE_EXHAUSTED]: slow down"},
      // The quoted word alone decides nothing for Gemini.
      {R"({"candidates":[{"content":{"parts":[{"text":"- \"error\" page"}]}}],"error":null})",
       "\"error\" page"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(handle_gemini_reply(c.body)), c.expected) << c.body;
  }
}

TEST_F(ReplyHandlingTest, GeminiFailuresLogErrorLinesAndQuoteASnippet) {
  // The file has to be open before the handlers run, since the records are read back from it
  // below.
  const std::string log = open_file("ai.log");
  // 199 letters, then a three-byte character at the 200th place, then more.
  const std::string body = std::string(199, 'x') + "\xE4\xB8\xAD" + std::string(50, 'y');
  // The snippet is cut by characters, not bytes: 199 letters plus one three-byte character make
  // 200 characters in 202 bytes. A cut at 200 bytes would split that character and leave broken
  // UTF-8 in the message.
  EXPECT_EQ(outcome(handle_gemini_reply(body)),
            "permanent: Failed to parse Gemini API response: expected value at line 1 column 1. "
            "Raw response snippet: " +
                std::string(199, 'x') + "\xE4\xB8\xAD");
  EXPECT_EQ(outcome(handle_gemini_reply(
                std::string(R"({"error":{"code":400,"message":"bad key","status":"INVALID"}})"))),
            "permanent: Gemini API error [400 INVALID]: bad key");
  EXPECT_EQ(outcome(handle_gemini_reply(BodyReadError{"reset"})),
            "permanent: Failed to parse response as UTF-8: reset");
  // The log record quotes the whole body, including the 50 letters the error message leaves out.
  // The three failures appear in call order, and the read error has a record of its own although
  // it has no raw body line.
  EXPECT_EQ(log_records(log, "tarvelin_lib::quarnel::analyzers::gemini"),
            (std::vector<std::string>{
                "Failed to parse Gemini API response JSON: expected value at line 1 column 1. "
                "Raw response: " +
                    body,
                "Gemini API returned an error: Code 400, Status: INVALID, Message: bad key",
                "Failed to read Gemini API response body: reset",
            }));
  // The body's line went to the host as well as to the log file.
  EXPECT_EQ(received_lines().size(), 2u);
}

}  // namespace
}  // namespace tarvelin
