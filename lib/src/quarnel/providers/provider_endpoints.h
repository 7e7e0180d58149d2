// Where the four AI providers are reached: the base address (scheme and host, no trailing
// slash) of each provider's API, and the request URLs built on them.
#pragma once

#include <string>
#include <string_view>

namespace tarvelin {

struct ProviderEndpoints {
  std::string openai;
  std::string deepseek;
  std::string anthropic;
  std::string gemini;

  // The addresses this library was built with (the build settings TARVELIN_OPENAI_API_BASE,
  // TARVELIN_DEEPSEEK_API_BASE, TARVELIN_ANTHROPIC_API_BASE and TARVELIN_GEMINI_API_BASE).
  // Crawls always use these; tests point the send step at loopback servers instead.
  static ProviderEndpoints built_in();
};

std::string openai_chat_url(std::string_view base);         // base + "/v1/chat/completions"
std::string deepseek_chat_url(std::string_view base);       // base + "/v1/chat/completions"
std::string anthropic_messages_url(std::string_view base);  // base + "/v1/messages"
// base + "/v1beta/models/" + model + ":generateContent", the model inserted as it is: a "/"
// in it adds a path segment, and nothing is escaped.
std::string gemini_generate_url(std::string_view base, std::string_view model);

}  // namespace tarvelin
