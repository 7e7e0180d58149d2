// The reply records of the four AI providers: what a successful reply's body is read into.
// Members a record does not name are skipped; a member it names may not occur twice. An
// optional member may be absent or null. Reader errors name a record as "struct <Name>".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/json_read_error.h"

namespace tarvelin {

// OpenAI and DeepSeek share the shape of a choice.
struct ChoiceMessage {
  std::string content;  // required; null is an error
};

struct Choice {
  ChoiceMessage message;
};

struct OpenAIResponse {
  std::vector<Choice> choices;
};

struct DeepSeekResponse {
  std::vector<Choice> choices;
};

struct ResponseContent {
  std::string text;
};

struct AnthropicResponse {
  std::vector<ResponseContent> content;
};

struct PartResponse {
  std::optional<std::string> text;
};

struct ContentResponsePart {
  std::optional<std::vector<PartResponse>> parts;
};

struct Candidate {
  std::optional<ContentResponsePart> content;
};

struct GeminiError {
  std::uint16_t code = 0;
  std::string message;
  std::string status;
};

// Every member optional: a reply may carry neither and still read.
struct GeminiResponse {
  std::optional<std::vector<Candidate>> candidates;
  std::optional<GeminiError> error;
};

// A whole text (blanks around the value allowed) read as the record.
JsonReadResult<OpenAIResponse> read_openai_response(std::string_view text);
JsonReadResult<DeepSeekResponse> read_deepseek_response(std::string_view text);
JsonReadResult<AnthropicResponse> read_anthropic_response(std::string_view text);
JsonReadResult<GeminiResponse> read_gemini_response(std::string_view text);

// A whole text read as a JSON array whose every element is a string.
JsonReadResult<std::vector<std::string>> read_string_list(std::string_view text);

}  // namespace tarvelin
