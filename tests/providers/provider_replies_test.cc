/*
 * Feeds literal JSON bodies to the reply readers and checks what they make of missing, null,
 * duplicate and mistyped members. For OpenAI and Gemini, outcome() boils a read down to one line
 * through a small function that picks the model text, so a table row is just a body and the line
 * expected for it. Error texts are compared word for word, so a reworded reader message fails
 * here. No network is used, and the tests share no state.
 */
#include "quarnel/providers/provider_replies.h"

#include <gtest/gtest.h>

namespace tarvelin {
namespace {

// A reader's outcome in one line: the model text (or "<none>"), or "error: " and its message.
template <typename Response, typename Text>
std::string outcome(const JsonReadResult<Response>& result, Text text_of) {
  // The prefix keeps a failed read apart from model text. The OpenAI table uses it a second time
  // to tell which rows must fail for DeepSeek.
  if (!result) return "error: " + result.error().message();
  return text_of(*result);
}

std::string openai_text(const OpenAIResponse& r) {
  return r.choices.empty() ? "<none>" : r.choices[0].message.content;
}

std::string gemini_text(const GeminiResponse& r) {
  // The error is looked at before the candidates, so a reply holding both, like the 404 row with
  // its empty candidates list, reads as the error.
  if (r.error) {
    return "error " + std::to_string(r.error->code) + " " + r.error->status + " " +
           r.error->message;
  }
  if (!r.candidates) return "<no candidates>";
  if (r.candidates->empty() || !(*r.candidates)[0].content) return "<none>";
  const auto& parts = (*r.candidates)[0].content->parts;
  // Later parts are not searched: with an empty first part and "later" in the second, the result
  // is still that there is no text.
  if (!parts || parts->empty() || !(*parts)[0].text) return "<none>";
  return *(*parts)[0].text;
}

TEST(ProviderReplies, OpenAiAndDeepSeekRecords) {
  const struct {
    std::string body;
    std::string expected;
  } cases[] = {
      {R"({"id":"x","choices":[{"index":0,"message":{"role":"assistant","content":"hi"}}],)"
       R"("usage":{"total":3}})",
       "hi"},
      {R"({"choices":[]} )", "<none>"},
      {R"({"choices":[{"message":{"content":null}}]})",
       "error: invalid type: null, expected a string"},
      {R"({"choices":[{"message":{}}]})", "error: missing field `content`"},
      {R"({"choices":[{}]})", "error: missing field `message`"},
      {R"({})", "error: missing field `choices`"},
      {R"("text")", "error: invalid type: string \"text\", expected struct OpenAIResponse"},
      {R"({"choices":[5]})", "error: invalid type: integer `5`, expected struct Choice"},
      {R"({"choices":[],"choices":[]})", "error: duplicate field `choices`"},
      {R"({"id":1,"id":2,"choices":[]})", "<none>"},
      {R"({"choices":[]} x)", "error: trailing characters"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(read_openai_response(c.body), openai_text), c.expected) << c.body;
    // The same bodies go through the DeepSeek reader, but just success or failure is compared,
    // because its messages name another struct. rfind with position 0 is a starts-with test: "hi"
    // lacks the prefix, so ok() must be true.
    const auto deepseek = read_deepseek_response(c.body);
    EXPECT_EQ(deepseek.ok(), c.expected.rfind("error: ", 0) != 0) << c.body;
  }
  EXPECT_EQ(read_deepseek_response("[]").error().message(),
            "invalid type: sequence, expected struct DeepSeekResponse");
}

TEST(ProviderReplies, AnthropicRecord) {
  // The second block has no type member and is still accepted, so text is the member that decides.
  auto read = read_anthropic_response(R"({"content":[{"type":"text","text":"a"},{"text":"b"}]})");
  ASSERT_TRUE(read);
  ASSERT_EQ(read->content.size(), 2u);
  EXPECT_EQ(read->content[0].text, "a");
  // A block of another type has no text, and the whole reply fails.
  EXPECT_EQ(
      read_anthropic_response(R"({"content":[{"type":"tool_use","id":"t"}]})").error().message(),
      "missing field `text`");
  EXPECT_EQ(read_anthropic_response(R"({"content":"x"})").error().message(),
            "invalid type: string \"x\", expected a sequence");
}

TEST(ProviderReplies, GeminiRecord) {
  const struct {
    std::string body;
    std::string expected;
  } cases[] = {
      {R"({"candidates":[{"content":{"parts":[{"text":"t"},{"text":"u"}],"role":"model"}}]})", "t"},
      {R"({"candidates":null,"error":null})", "<no candidates>"},
      {R"({})", "<no candidates>"},
      {R"({"candidates":[{"content":{"parts":[{},{"text":"later"}]}}]})", "<none>"},
      {R"({"candidates":[{"content":null}]})", "<none>"},
      {R"({"error":{"code":404,"message":"m","status":"NOT_FOUND"},"candidates":[]})",
       "error 404 NOT_FOUND m"},
      {R"({"error":{"code":65535,"message":"m","status":"s"}})", "error 65535 s m"},
      {R"({"error":{"code":70000,"message":"x","status":"y"}})",
       "error: invalid value: integer `70000`, expected u16"},
      {R"({"error":{"code":-1,"message":"x","status":"y"}})",
       "error: invalid value: integer `-1`, expected u16"},
      {R"({"error":{"code":4.5,"message":"x","status":"y"}})",
       "error: invalid type: floating point `4.5`, expected u16"},
      {R"({"error":{"code":400,"message":"x"}})", "error: missing field `status`"},
      {R"({"error":{"code":400,"status":"x"}})", "error: missing field `message`"},
      {R"({"error":"boom"})", "error: invalid type: string \"boom\", expected struct GeminiError"},
      {R"({"candidates":[],"candidates":[]})", "error: duplicate field `candidates`"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(read_gemini_response(c.body), gemini_text), c.expected) << c.body;
  }
}

TEST(ProviderReplies, ReaderErrorsCarryThePosition) {
  // The line break puts the bad element on the second line, which tells a real position from a
  // default one. The column is left open.
  const auto read = read_openai_response("{\n\"choices\": [1");
  ASSERT_FALSE(read);
  EXPECT_TRUE(read.error().has_position());
  EXPECT_NE(read.error().display().find(" at line 2 column "), std::string::npos);
}

TEST(ProviderReplies, StringList) {
  const auto list = read_string_list(" [\"a\", \"\"]\n");
  ASSERT_TRUE(list);
  EXPECT_EQ(*list, (std::vector<std::string>{"a", ""}));
  // One entry that is no string fails the whole list instead of being dropped.
  EXPECT_FALSE(read_string_list(R"(["a", 1])"));
  EXPECT_FALSE(read_string_list(R"({"a":1})"));
  EXPECT_TRUE(read_string_list("[]"));
}

}  // namespace
}  // namespace tarvelin
