/*
 * Compares request bodies byte for byte with the JSON expected for the four providers, then checks
 * the URLs built for them. One awkward prompt goes through each provider's request struct and must
 * come out in the same escaped form, so member order, omitted members and escaping are pinned
 * together. The endpoint tests cover how a path joins a base address and what form the built-in
 * bases have.
 */
#include "quarnel/providers/provider_requests.h"

#include <gtest/gtest.h>

#include "quarnel/providers/provider_endpoints.h"

namespace tarvelin {
namespace {

// Quotes, a reverse solidus, a line break, a control byte, a "/" and non-ASCII text: what a
// serialised page puts into a prompt.
constexpr std::string_view kPrompt = "Say \"hi\" \\ <p>\n\x01 a/b \xC3\xA9\xE4\xB8\xAD";
constexpr std::string_view kPromptJson = R"("Say \"hi\" \\ <p>\n\u0001 a/b é中")";

std::vector<ChatMessage> chat(std::string_view prompt) {
  // The role is left at its default, which the expected bodies show to be "user".
  return {ChatMessage{.content = std::string(prompt)}};
}

TEST(ProviderRequestBody, OpenAiWritesOnlyTheLimitThatIsSet) {
  // limits is the exact text between the model and the messages, trailing comma included. An unset
  // limit must therefore leave nothing behind, not even a null, and two set limits are both
  // written.
  struct Case {
    std::optional<std::uint32_t> max_tokens;
    std::optional<std::uint32_t> max_completion_tokens;
    std::string limits;
  };
  const Case cases[] = {
      {16384, std::nullopt, R"("max_tokens":16384,)"},
      {std::nullopt, 128000, R"("max_completion_tokens":128000,)"},
      {std::nullopt, std::nullopt, ""},
      {1, 2, R"("max_tokens":1,"max_completion_tokens":2,)"},
  };
  for (const Case& c : cases) {
    const OpenAIRequest request{.model = "gpt-5",
                                .max_tokens = c.max_tokens,
                                .max_completion_tokens = c.max_completion_tokens,
                                .messages = chat(kPrompt)};
    EXPECT_EQ(request_body(request), R"({"model":"gpt-5",)" + c.limits +
                                         R"("messages":[{"role":"user","content":)" +
                                         std::string(kPromptJson) + "}]}");
  }
}

TEST(ProviderRequestBody, DeepSeekAnthropicAndGeminiAreByteExact) {
  const DeepSeekRequest deepseek{
      .model = "deepseek-flash", .max_tokens = 1024, .messages = chat(kPrompt)};
  EXPECT_EQ(request_body(deepseek),
            R"({"model":"deepseek-flash","max_tokens":1024,"messages":[{"role":"user","content":)" +
                std::string(kPromptJson) + "}]}");

  const AnthropicRequest anthropic{
      .model = "claude-haiku-4-5",
      .max_tokens = 64000,
      .messages = {AnthropicMessage{.content = {TextBlock{.text = std::string(kPrompt)}}}}};
  EXPECT_EQ(request_body(anthropic),
            R"({"model":"claude-haiku-4-5","max_tokens":64000,"messages":[{"role":"user",)"
            R"("content":[{"type":"text","text":)" +
                std::string(kPromptJson) + "}]}]}");

  // Neither a role nor a model appears in this body; the model goes into the URL through
  // gemini_generate_url.
  const GeminiRequest gemini{
      .contents = {GeminiContent{.parts = {GeminiPart{.text = std::string(kPrompt)}}}}};
  EXPECT_EQ(request_body(gemini),
            R"({"contents":[{"parts":[{"text":)" + std::string(kPromptJson) + "}]}]}");
}

TEST(ProviderRequestBody, IllFormedUtf8IsWrittenAsReplacementCharacter) {
  // The byte FF cannot occur in UTF-8. It is replaced by EF BF BD, the encoding of U+FFFD, so the
  // body stays well formed.
  const GeminiRequest gemini{.contents = {GeminiContent{.parts = {GeminiPart{.text = "a\xFF"}}}}};
  EXPECT_EQ(request_body(gemini), "{\"contents\":[{\"parts\":[{\"text\":\"a\xEF\xBF\xBD\"}]}]}");
}

TEST(ProviderEndpoints, PathsFollowTheBase) {
  EXPECT_EQ(openai_chat_url("http://127.0.0.1:1"), "http://127.0.0.1:1/v1/chat/completions");
  EXPECT_EQ(deepseek_chat_url("http://h"), "http://h/v1/chat/completions");
  EXPECT_EQ(anthropic_messages_url("http://h"), "http://h/v1/messages");
  // The model goes in as it is: a "/" adds a segment, a blank stays a blank.
  EXPECT_EQ(gemini_generate_url("http://h", "tuned/my model"),
            "http://h/v1beta/models/tuned/my model:generateContent");
}

TEST(ProviderEndpoints, BuiltInAddressesAreHttpsHosts) {
  const ProviderEndpoints endpoints = ProviderEndpoints::built_in();
  for (const std::string& base :
       {endpoints.openai, endpoints.deepseek, endpoints.anthropic, endpoints.gemini}) {
    // The paths begin with a slash, so a base ending in one would give a double slash.
    EXPECT_TRUE(base.starts_with("https://")) << base;
    EXPECT_FALSE(base.ends_with("/")) << base;
  }
}

}  // namespace
}  // namespace tarvelin
