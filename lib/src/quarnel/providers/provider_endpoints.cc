/*
 * Builds the request URLs by plain joining, so a base ending in a slash would give a double one;
 * of the four, only Gemini's carries the model in its path.
 */
#include "quarnel/providers/provider_endpoints.h"

namespace tarvelin {

std::string openai_chat_url(std::string_view base) {
  return std::string(base) + "/v1/chat/completions";
}

std::string deepseek_chat_url(std::string_view base) {
  return std::string(base) + "/v1/chat/completions";
}

std::string anthropic_messages_url(std::string_view base) {
  return std::string(base) + "/v1/messages";
}

std::string gemini_generate_url(std::string_view base, std::string_view model) {
  std::string url(base);
  url.append("/v1beta/models/").append(model).append(":generateContent");
  return url;
}

}  // namespace tarvelin
