// The request worker of each AI provider: the body of the thread that asks the provider about
// one page. It picks the model's output-token limit, writes the request body, builds a client
// and the header fields, sends with retries and words the outcome as one message.
#pragma once

#include <string>

#include "base/result.h"
#include "quarnel/page_result/ai_analysis.h"
#include "quarnel/providers/ai_provider_settings.h"
#include "quarnel/providers/send_with_retry.h"

namespace tarvelin {

// The worker's one message: the provider's answer, or the failure's text ("Permanent error:
// ...", "Transient error after retries: ...", "Failed to create API key header", ...). The
// text never holds the key.
using WorkerMessage = base::Result<AiAnalysis, ProviderError>;

// The same for every worker: a 300 s budget, waits from 0.5 s growing by 1.5 up to 60 s,
// each jittered by half.
RetryPolicy provider_retry_policy();

// OpenAI: the limit of normalize_model_name(model), sent as max_completion_tokens or max_tokens
// as the table says; an unlisted model logs a warning and asks for 4096 max_completion_tokens.
WorkerMessage openai_request_worker(const std::string& model, const std::string& prompt,
                                    const std::string& api_key, const SendContext& context = {});
// DeepSeek: always 1024 max_tokens.
WorkerMessage deepseek_request_worker(const std::string& model, const std::string& prompt,
                                      const std::string& api_key, const SendContext& context = {});
// Anthropic: the limit of the model lower-cased (not trimmed); unlisted: a warning and 4096.
WorkerMessage anthropic_request_worker(const std::string& model, const std::string& prompt,
                                       const std::string& api_key, const SendContext& context = {});
// Gemini: no limit; the model goes into the URL unchanged.
WorkerMessage gemini_request_worker(const std::string& model, const std::string& prompt,
                                    const std::string& api_key, const SendContext& context = {});

}  // namespace tarvelin
