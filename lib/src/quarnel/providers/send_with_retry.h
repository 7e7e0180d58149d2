// The send step of each AI provider: posts a ready request, retries transient failures under
// an exponential back-off with jitter within a time budget, and hands a successful reply to
// the reply handling.
#pragma once

#include <cstddef>
#include <string>

#include "quarnel/http/http_client.h"
#include "quarnel/providers/provider_endpoints.h"
#include "quarnel/providers/retry_policy.h"
#include "quarnel/providers/send_error.h"

namespace tarvelin {

// Replies are read up to this size as they arrive; a longer one counts as unreadable, so a
// hostile endpoint cannot make a send hold more.
inline constexpr std::size_t kMaxProviderReplyBytes = 16 * 1024 * 1024;

// One request, posted unchanged by every attempt.
struct ProviderRequest {
  // Its time-out bounds each attempt.
  http::HttpClient client;
  // In the order they are sent. The values of the key fields (Authorization, x-api-key,
  // x-goog-api-key) are masked as "***" wherever a reply or an error would repeat them.
  http::Headers headers;
  std::string body;
  // Gemini only: the whole request URL (gemini_generate_url).
  std::string url;
};

// Where the fixed endpoints are and what the back-off runs on: crawls use the built-in
// addresses and real time; tests point the sends at loopback servers and a fake clock.
struct SendContext {
  ProviderEndpoints endpoints = ProviderEndpoints::built_in();
  RetryTiming timing = RetryTiming::real();
};

// A Transient error is returned only once the budget would be passed by the next wait; it
// carries the last attempt's message. Every failure is a returned SendError; nothing throws.
SendResult openai_send_with_retry(const RetryPolicy& policy, const ProviderRequest& request,
                                  const SendContext& context = {});
SendResult deepseek_send_with_retry(const RetryPolicy& policy, const ProviderRequest& request,
                                    const SendContext& context = {});
SendResult anthropic_send_with_retry(const RetryPolicy& policy, const ProviderRequest& request,
                                     const SendContext& context = {});
// Posts to request.url.
SendResult gemini_send_with_retry(const RetryPolicy& policy, const ProviderRequest& request,
                                  const SendContext& context = {});

}  // namespace tarvelin
