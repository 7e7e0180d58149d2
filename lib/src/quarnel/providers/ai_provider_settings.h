// One AI provider's configured model, key and custom prompt, and their resolution against the
// process environment (PREFIX_MODEL, PREFIX_API_KEY, PREFIX_PROMPT) when a page asks the
// provider.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "quarnel/config/ai_provider.h"

namespace tarvelin {

// Why a provider could not be created or could not analyse a page. The text never holds a key.
struct ProviderError {
  std::string message;
};

// What one provider's page analysis runs with: the resolved key, model and custom prompt. One
// is made per page and provider and dropped when that analysis returns.
struct AiAnalyzer {
  std::string api_key;
  std::string model;
  std::optional<std::string> custom_prompt;
};

// The key is a secret: it never goes into a log line or an error text.
struct AiProviderSettings {
  std::string model;                         // empty: the default model
  std::optional<std::string> api_key;        // present only when not blank; stored untrimmed
  std::optional<std::string> custom_prompt;  // the prompt file's text, when not blank
  AiProvider provider = AiProvider::kAnthropic;

  // Reads the prompt file when `prompt_file` is present and not empty; a file that cannot be
  // read as UTF-8 costs only the custom prompt, with a warning line naming the provider, the
  // path and the failure. Never fails.
  static AiProviderSettings create(AiProvider provider, const std::optional<std::string>& api_key,
                                   std::string model,
                                   const std::optional<std::string>& prompt_file);

  // The configured model unless it is empty or the default one; then PREFIX_MODEL when it is
  // set and not blank (unchanged), else the default model.
  std::string resolve_model() const;

  // The configured key, else PREFIX_API_KEY when set and not blank (unchanged), else the error
  // "{name} API key not configured and {PREFIX}_API_KEY is not set".
  base::Result<std::string, ProviderError> resolve_api_key() const;

  // The prompt file's text, else PREFIX_PROMPT when set and not empty (a value of blanks
  // counts), else none.
  std::optional<std::string> resolve_custom_prompt() const;
};

// Resolves key, model and custom prompt in this order; a missing key is the error.
base::Result<AiAnalyzer, ProviderError> create_ai_analyzer(const AiProviderSettings& settings);

}  // namespace tarvelin
