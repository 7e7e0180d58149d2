// One AI provider's analysis of one page: the page's HTML, cut to the provider's limit, goes
// into the prompt; a worker thread asks the provider and the caller waits for its one message.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/html/document.h"
#include "base/result.h"
#include "quarnel/page_result/ai_analysis.h"
#include "quarnel/providers/ai_provider_settings.h"
#include "quarnel/providers/send_with_retry.h"

namespace tarvelin {

inline constexpr std::size_t kProviderHtmlLimit = 50'000;
inline constexpr std::size_t kGeminiHtmlLimit = 80'000;

// `html` whole when it has at most `limit` bytes; otherwise its longest prefix of at most
// `limit` bytes that ends on a character boundary, followed by " [... content truncated ...]".
std::string truncate_page_html(std::string_view html, std::size_t limit);

// The custom prompt alone when there is one; otherwise the catalogue text of `prompt_key`
// followed by " Please respond ONLY in the language with locale code: {locale}." with the
// catalogue's current locale ("en", with a warning under `log_target`, when there is no
// catalogue).
std::string prompt_template(const std::optional<std::string>& custom_prompt,
                            std::string_view prompt_key, std::string_view log_target);

// Every "{url}" of the template replaced by the page URL, then every "{html_content}" of the
// result by the HTML (so one inside the URL is filled too, while a "{url}" inside the HTML is
// left as it is).
std::string fill_prompt(std::string_view prompt_template, std::string_view page_url,
                        std::string_view html);

using ProviderAnalysis = base::Result<AiAnalysis, ProviderError>;

// Each blocks the calling thread until the provider has answered or failed: at most the retry budget
// plus one attempt (the worker's thread is joined before they return). The error texts are the
// worker's, or "Thread communication error: receiving on a closed channel" when it ended
// without a message.
ProviderAnalysis anthropic_analyze(const AiAnalyzer& analyzer, const base::html::Document& document,
                                   std::string_view page_url, const SendContext& context = {});
ProviderAnalysis deepseek_analyze(const AiAnalyzer& analyzer, const base::html::Document& document,
                                  std::string_view page_url, const SendContext& context = {});
ProviderAnalysis openai_analyze(const AiAnalyzer& analyzer, const base::html::Document& document,
                                std::string_view page_url, const SendContext& context = {});
ProviderAnalysis gemini_analyze(const AiAnalyzer& analyzer, const base::html::Document& document,
                                std::string_view page_url, const SendContext& context = {});

}  // namespace tarvelin
