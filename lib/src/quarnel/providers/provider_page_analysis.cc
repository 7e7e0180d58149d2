/*
 * Sends one page to one AI provider and returns the outcome. The four public entry points differ
 * only in the constant they pass to `analyze_with`, which shortens the page's HTML, fills the
 * prompt and starts that provider's request worker. The call blocks until the worker's thread has
 * ended.
 */
#include "quarnel/providers/provider_page_analysis.h"

#include <exception>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "base/replace_all.h"
#include "base/utf8.h"
#include "quarnel/i18n/global_i18n.h"
#include "quarnel/i18n/translate.h"
#include "quarnel/log/log_facade.h"
#include "quarnel/providers/provider_identity.h"
#include "quarnel/providers/request_workers.h"

namespace tarvelin {
namespace {

using Worker = WorkerMessage (*)(const std::string&, const std::string&, const std::string&,
                                 const SendContext&);

// What sets one provider apart on the shared path. `prompt_key` and `log_target` matter only when
// the analyzer has no custom prompt.
struct ProviderPage {
  std::size_t html_limit;
  std::string_view prompt_key;
  std::string_view log_target;
  Worker worker;
};

constexpr ProviderPage kAnthropicPage{kProviderHtmlLimit, "anthropic.seo_analysis_prompt",
                                      kAnthropicIdentity.log_target, anthropic_request_worker};
constexpr ProviderPage kDeepSeekPage{kProviderHtmlLimit, "deepseek.seo_analysis_prompt",
                                     kDeepSeekIdentity.log_target, deepseek_request_worker};
constexpr ProviderPage kOpenAiPage{kProviderHtmlLimit, "openai.seo_analysis_prompt",
                                   kOpenAiIdentity.log_target, openai_request_worker};
constexpr ProviderPage kGeminiPage{kGeminiHtmlLimit, "gemini.seo_analysis_prompt",
                                   kGeminiIdentity.log_target, gemini_request_worker};

// Appended after the cut, so a shortened page can exceed its limit by up to these 28 bytes.
constexpr std::string_view kTruncationMarker = " [... content truncated ...]";

// Runs the worker on a thread of its own with copies of everything it needs, and waits for its
// one message. The thread is joined, never detached: its send is bounded by its retry budget
// and per-attempt time-out, so no request outlives the page (and so the crawl).
ProviderAnalysis run_worker(Worker worker, const AiAnalyzer& analyzer, std::string prompt,
                            const SendContext& context) {
  // Written by the worker's thread and read here without a lock: the join orders the two and also
  // keeps this variable alive for as long as the thread refers to it.
  std::optional<WorkerMessage> message;
  try {
    std::thread thread([&message, worker, model = analyzer.model, prompt = std::move(prompt),
                        key = analyzer.api_key, context]() noexcept {
      // An exception that leaves a thread's function ends the whole process, so everything is
      // caught here and shows up only as an empty `message`.
      try {
        message.emplace(worker(model, prompt, key, context));
      } catch (...) {
        // Ends without a message; the caller reports the closed channel.
      }
    });
    thread.join();
  } catch (const std::system_error&) {
    // Comes from starting the thread; a system_error thrown by the worker itself is caught inside
    // the lambda and is reported as the closed channel below.
    return ProviderError{"failed to spawn thread"};
  }
  if (!message) {
    return ProviderError{"Thread communication error: receiving on a closed channel"};
  }
  return std::move(*message);
}

ProviderAnalysis analyze_with(const ProviderPage& provider, const AiAnalyzer& analyzer,
                              const base::html::Document& document, std::string_view page_url,
                              const SendContext& context) {
  std::string prompt;
  {
    // The inner block frees this copy of the HTML before the request starts, so only the copy
    // within the prompt is held while waiting for the reply.
    const std::string html = truncate_page_html(document.html(), provider.html_limit);
    prompt = fill_prompt(
        prompt_template(analyzer.custom_prompt, provider.prompt_key, provider.log_target), page_url,
        html);
  }
  return run_worker(provider.worker, analyzer, std::move(prompt), context);
}

}  // namespace

std::string truncate_page_html(std::string_view html, std::size_t limit) {
  // The limit counts bytes and is inclusive: with a limit of 10, a page of 10 bytes is returned
  // unchanged and one of 11 is cut and marked.
  if (html.size() <= limit) return std::string(html);
  std::string cut(base::utf8_prefix(html, limit));
  cut += kTruncationMarker;
  return cut;
}

std::string prompt_template(const std::optional<std::string>& custom_prompt,
                            std::string_view prompt_key, std::string_view log_target) {
  // A custom prompt is returned as written, without the language sentence added at the end, so it
  // has to name the reply language itself if that matters.
  if (custom_prompt) return *custom_prompt;
  std::string locale = "en";
  std::string text;
  if (const std::optional<I18n> catalogue = current_i18n()) {
    // The same locale serves the lookup and the closing sentence, so with "de" the German text is
    // asked for and the prompt ends in "locale code: de."
    locale = catalogue->current_locale();
    text = catalogue->lookup(prompt_key, locale);
  } else {
    log_record(LogLevel::kWarn, log_target,
               "I18n instance not found, defaulting locale to 'en' for prompt.");
    text = translate(prompt_key);
  }
  text += " Please respond ONLY in the language with locale code: ";
  text += locale;
  text += '.';
  return text;
}

std::string fill_prompt(std::string_view prompt_template, std::string_view page_url,
                        std::string_view html) {
  // The URL goes in before the HTML, so a "{url}" that occurs in the page's own text is sent
  // unchanged; in the reverse order it would be replaced as well.
  return base::replace_all(base::replace_all(prompt_template, "{url}", page_url), "{html_content}",
                           html);
}

ProviderAnalysis anthropic_analyze(const AiAnalyzer& analyzer, const base::html::Document& document,
                                   std::string_view page_url, const SendContext& context) {
  return analyze_with(kAnthropicPage, analyzer, document, page_url, context);
}

ProviderAnalysis deepseek_analyze(const AiAnalyzer& analyzer, const base::html::Document& document,
                                  std::string_view page_url, const SendContext& context) {
  return analyze_with(kDeepSeekPage, analyzer, document, page_url, context);
}

ProviderAnalysis openai_analyze(const AiAnalyzer& analyzer, const base::html::Document& document,
                                std::string_view page_url, const SendContext& context) {
  return analyze_with(kOpenAiPage, analyzer, document, page_url, context);
}

ProviderAnalysis gemini_analyze(const AiAnalyzer& analyzer, const base::html::Document& document,
                                std::string_view page_url, const SendContext& context) {
  return analyze_with(kGeminiPage, analyzer, document, page_url, context);
}

}  // namespace tarvelin
