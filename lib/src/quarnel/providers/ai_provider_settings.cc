/*
 * Turns one AI provider's configured values into the key, model and prompt that an analysis runs
 * with. `create` goes first and drops blank keys and blank prompt texts, so an optional that is
 * present can be used as it is. The resolve methods leave the settings unchanged and turn to the
 * environment only where the stored value does not decide. `create_ai_analyzer` joins their three
 * results.
 */
#include "quarnel/providers/ai_provider_settings.h"

#include "base/env.h"
#include "base/text_file.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "quarnel/i18n/keyed_log.h"

namespace tarvelin {
namespace {

bool is_blank(std::string_view text) { return base::trim_white_space(text).empty(); }

// A variable counts as unset when it is missing or does not hold valid UTF-8.
std::optional<std::string> provider_variable(AiProvider provider, std::string_view suffix) {
  // The suffix brings its own underscore: prefix P with "_MODEL" reads the variable P_MODEL.
  std::string name(provider_env_prefix(provider));
  name += suffix;
  std::optional<std::string> value = base::env_get(name);
  if (value && !base::is_valid_utf8(*value)) return std::nullopt;
  return value;
}

}  // namespace

AiProviderSettings AiProviderSettings::create(AiProvider provider,
                                              const std::optional<std::string>& api_key,
                                              std::string model,
                                              const std::optional<std::string>& prompt_file) {
  AiProviderSettings settings;
  settings.provider = provider;
  settings.model = std::move(model);
  // Trimming serves only the test: a key with spaces around it is stored with them, while one of
  // spaces alone leaves `api_key` empty, so `resolve_api_key` goes on to the environment.
  if (api_key && !is_blank(*api_key)) settings.api_key = api_key;
  if (prompt_file && !prompt_file->empty()) {
    auto text = base::read_utf8_file(*prompt_file);
    if (!text) {
      log_warn_with("log.error_reading_prompt_file", {{"analyzer", provider_display_name(provider)},
                                                      {"path", *prompt_file},
                                                      {"error", text.error().reason}});
    } else if (!is_blank(*text)) {
      settings.custom_prompt = std::move(*text);
    }
  }
  return settings;
}

std::string AiProviderSettings::resolve_model() const {
  const std::string_view fallback = default_model(provider);
  // Configuring the default model by name counts as no choice. With default D, a configured D and
  // a variable holding M give M, while a configured X gives X and the variable is not read.
  if (model.empty() || model == fallback) {
    std::optional<std::string> variable = provider_variable(provider, "_MODEL");
    if (variable && !is_blank(*variable)) return std::move(*variable);
  }
  return model.empty() ? std::string(fallback) : model;
}

base::Result<std::string, ProviderError> AiProviderSettings::resolve_api_key() const {
  if (api_key) return *api_key;
  std::optional<std::string> variable = provider_variable(provider, "_API_KEY");
  if (variable && !is_blank(*variable)) return std::move(*variable);
  std::string message(provider_display_name(provider));
  message += " API key not configured and ";
  message += provider_env_prefix(provider);
  message += "_API_KEY is not set";
  return ProviderError{std::move(message)};
}

std::optional<std::string> AiProviderSettings::resolve_custom_prompt() const {
  if (custom_prompt) return custom_prompt;
  std::optional<std::string> variable = provider_variable(provider, "_PROMPT");
  if (variable && !variable->empty()) return variable;
  return std::nullopt;
}

base::Result<AiAnalyzer, ProviderError> create_ai_analyzer(const AiProviderSettings& settings) {
  auto key = settings.resolve_api_key();
  // A missing key ends the work here, before the model and prompt are resolved.
  if (!key) return std::move(key).error();
  return AiAnalyzer{std::move(*key), settings.resolve_model(), settings.resolve_custom_prompt()};
}

}  // namespace tarvelin
