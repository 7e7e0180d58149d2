// The AI providers whose page analyzers a crawl can run.
#pragma once

#include <string_view>

namespace tarvelin {

enum class AiProvider : unsigned char {
  kAnthropic = 0,
  kOpenAi = 1,
  kGemini = 2,
  kDeepSeek = 3,
};

// The model a provider's analyzer uses when nothing else names one.
std::string_view default_model(AiProvider provider) noexcept;

// The provider's name in messages ("OpenAI").
std::string_view provider_display_name(AiProvider provider) noexcept;

// The prefix of the provider's environment variables ("OPENAI" for OPENAI_API_KEY,
// OPENAI_MODEL and OPENAI_PROMPT).
std::string_view provider_env_prefix(AiProvider provider) noexcept;

}  // namespace tarvelin
