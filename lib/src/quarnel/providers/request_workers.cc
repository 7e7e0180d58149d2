/*
 * Builds one provider request, sends it and folds the outcome into a single WorkerMessage. A
 * worker settles what is particular to its provider, such as token limit, URL and key header, and
 * writes the body; send_request does the common rest, calling the provider's own send function
 * passed as `send`. Success yields the analysis, failure a ProviderError with a ready-made text.
 * No state is kept here between calls.
 */
#include "quarnel/providers/request_workers.h"

#include <utility>

#include "base/unicode.h"
#include "quarnel/http/http_client.h"
#include "quarnel/i18n/keyed_log.h"
#include "quarnel/providers/model_limits.h"
#include "quarnel/providers/provider_requests.h"

namespace tarvelin {
namespace {

// Sent for whichever model is asked; unlike OpenAI and Anthropic there is no lookup by model.
constexpr std::uint32_t kDeepSeekMaxTokens = 1024;

// Client, header check, send and wording: the steps every worker shares once its body is
// written. `key_value` is the field value that carries the key; it is checked before anything
// is sent, and its text never appears in a message.
template <typename Send>
WorkerMessage send_request(std::string body, http::Headers headers, std::string_view key_value,
                           std::string url, Send send, const SendContext& context) {
  auto client = http::HttpClientBuilder().build();
  if (!client) return ProviderError{"Failed to create HTTP client: " + client.error().message()};
  if (!http::is_valid_header_value(key_value)) {
    return ProviderError{"Failed to create API key header"};
  }
  // Const, so `send` can use the same request for a further attempt but not alter it.
  const ProviderRequest request{std::move(*client), std::move(headers), std::move(body),
                                std::move(url)};
  SendResult result = send(provider_retry_policy(), request, context);
  if (result) return std::move(*result);
  SendError error = std::move(result).error();
  // A permanent error "m" becomes "Permanent error: m"; any other kind gets the second wording.
  const char* prefix = error.kind == SendError::Kind::kPermanent
                           ? "Permanent error: "
                           : "Transient error after retries: ";
  return ProviderError{prefix + std::move(error.message)};
}

http::Headers bearer_headers(const std::string& bearer) {
  return {{"Authorization", bearer}, {"Content-Type", "application/json"}};
}

std::vector<ChatMessage> user_message(const std::string& prompt) {
  return {ChatMessage{"user", prompt}};
}

}  // namespace

// Default-constructed, so all four workers share RetryPolicy's own default values.
RetryPolicy provider_retry_policy() { return RetryPolicy{}; }

WorkerMessage openai_request_worker(const std::string& model, const std::string& prompt,
                                    const std::string& api_key, const SendContext& context) {
  // Stands for a model the lookup does not know: the fallback count under the newer member name. A
  // hit replaces both the number and the choice of name.
  OpenAiModelLimit limit{kFallbackOutputTokens, true};
  // The normalized name serves the lookup only; the request and the warning keep `model` as given.
  if (auto found = openai_model_limit(normalize_model_name(model))) {
    limit = *found;
  } else {
    log_warn_with("openai.model_limit_unknown", {{"model", model}});
  }
  // Both limits start unset and the next statement sets exactly one, so the body never holds both.
  // A limit of 4096 with use_max_completion false writes only "max_tokens":4096.
  OpenAIRequest request{model, std::nullopt, std::nullopt, user_message(prompt)};
  (limit.use_max_completion ? request.max_completion_tokens : request.max_tokens) = limit.limit;
  // Named because it is used twice: as the header's value and as the text send_request checks,
  // prefix included.
  const std::string bearer = "Bearer " + api_key;
  return send_request(request_body(request), bearer_headers(bearer), bearer, {},
                      openai_send_with_retry, context);
}

WorkerMessage deepseek_request_worker(const std::string& model, const std::string& prompt,
                                      const std::string& api_key, const SendContext& context) {
  const DeepSeekRequest request{model, kDeepSeekMaxTokens, user_message(prompt)};
  const std::string bearer = "Bearer " + api_key;
  return send_request(request_body(request), bearer_headers(bearer), bearer, {},
                      deepseek_send_with_retry, context);
}

WorkerMessage anthropic_request_worker(const std::string& model, const std::string& prompt,
                                       const std::string& api_key, const SendContext& context) {
  std::uint32_t max_tokens = kFallbackOutputTokens;
  // Lower-cased for the lookup only. An unknown model is still sent, with the fallback limit and a
  // warning.
  if (auto found = anthropic_model_limit(base::to_lower(model))) {
    max_tokens = *found;
  } else {
    log_warn_with("anthropic.model_limit_unknown", {{"model", model}});
  }
  const AnthropicRequest request{
      model, max_tokens, {AnthropicMessage{"user", {TextBlock{"text", prompt}}}}};
  // The key goes out bare, with no "Bearer " before it, so `api_key` itself is the value to check.
  http::Headers headers{{"x-api-key", api_key},
                        {"anthropic-version", "2023-06-01"},
                        {"content-type", "application/json"}};
  return send_request(request_body(request), std::move(headers), api_key, {},
                      anthropic_send_with_retry, context);
}

WorkerMessage gemini_request_worker(const std::string& model, const std::string& prompt,
                                    const std::string& api_key, const SendContext& context) {
  // The Gemini body names no model, so the model has to go into the URL. The other workers name it
  // in the body and pass an empty URL.
  std::string url = gemini_generate_url(context.endpoints.gemini, model);
  const GeminiRequest request{{GeminiContent{{GeminiPart{prompt}}}}};
  http::Headers headers{{"x-goog-api-key", api_key}, {"Content-Type", "application/json"}};
  return send_request(request_body(request), std::move(headers), api_key, std::move(url),
                      gemini_send_with_retry, context);
}

}  // namespace tarvelin
