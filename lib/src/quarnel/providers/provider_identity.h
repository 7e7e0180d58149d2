// What names a provider in the texts of its send step and reply handling.
#pragma once

#include <string_view>

namespace tarvelin {

struct ProviderIdentity {
  std::string_view name;              // "OpenAI", in messages such as "OpenAI API error: ..."
  std::string_view log_target;        // the module path of its plain log records
  std::string_view raw_response_key;  // the catalogue key of its raw-reply log line
};

inline constexpr ProviderIdentity kOpenAiIdentity{
    "OpenAI", "tarvelin_lib::quarnel::analyzers::openai", "openai.raw_api_response"};
inline constexpr ProviderIdentity kDeepSeekIdentity{
    "DeepSeek", "tarvelin_lib::quarnel::analyzers::deepseek", "deepseek.raw_api_response"};
inline constexpr ProviderIdentity kAnthropicIdentity{
    "Anthropic", "tarvelin_lib::quarnel::analyzers::anthropic", "anthropic.raw_api_response"};
inline constexpr ProviderIdentity kGeminiIdentity{
    "Gemini", "tarvelin_lib::quarnel::analyzers::gemini", "gemini.raw_api_response"};

}  // namespace tarvelin
