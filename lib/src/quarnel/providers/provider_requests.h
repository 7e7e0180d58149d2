// The request bodies of the four AI providers: records filled by the request workers and
// written as compact JSON, members in the order declared here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvelin {

// One message of an OpenAI or DeepSeek request.
struct ChatMessage {
  std::string role = "user";
  std::string content;
};

struct OpenAIRequest {
  std::string model;
  // The output-token limit under its older and its newer name; an unset one is left out.
  std::optional<std::uint32_t> max_tokens;
  std::optional<std::uint32_t> max_completion_tokens;
  std::vector<ChatMessage> messages;
};

struct DeepSeekRequest {
  std::string model;
  std::uint32_t max_tokens = 0;
  std::vector<ChatMessage> messages;
};

// One content block of an Anthropic message.
struct TextBlock {
  std::string type = "text";
  std::string text;
};

struct AnthropicMessage {
  std::string role = "user";
  std::vector<TextBlock> content;
};

struct AnthropicRequest {
  std::string model;
  std::uint32_t max_tokens = 0;
  std::vector<AnthropicMessage> messages;
};

struct GeminiPart {
  std::string text;
};

struct GeminiContent {
  std::vector<GeminiPart> parts;
};

// Carries no role, no model and no token limit: the model is part of the URL.
struct GeminiRequest {
  std::vector<GeminiContent> contents;
};

// The body text of each request. Ill-formed UTF-8 in a text is written as U+FFFD, so writing
// never fails.
std::string request_body(const OpenAIRequest& request);
std::string request_body(const DeepSeekRequest& request);
std::string request_body(const AnthropicRequest& request);
std::string request_body(const GeminiRequest& request);

}  // namespace tarvelin
