/*
 * Builds the settings that the page analyses of a crawl read. `build_ai_analyzers` starts from
 * `defaults` and overwrites field by field from the configuration, so a field it does not assign
 * keeps its default. Both functions take a provider without configuration from the same helper,
 * which keeps a switched-off provider equal to its default.
 */
#include "quarnel/providers/analyzer_settings.h"

namespace tarvelin {
namespace {

AiProviderSettings default_provider_settings(AiProvider provider) {
  // The values are matched by position to model, api_key, custom_prompt and provider. Key and
  // prompt share a type, so exchanging those two fields in the struct would still compile.
  return AiProviderSettings{std::string(default_model(provider)), std::nullopt, std::nullopt,
                            provider};
}

}  // namespace

AnalyzerSettings AnalyzerSettings::defaults() {
  AnalyzerSettings settings;
  settings.user_agent = "Tarvelin/1.0";
  settings.anthropic = default_provider_settings(AiProvider::kAnthropic);
  settings.deepseek = default_provider_settings(AiProvider::kDeepSeek);
  settings.openai = default_provider_settings(AiProvider::kOpenAi);
  settings.gemini = default_provider_settings(AiProvider::kGemini);
  settings.exclude_selectors =
      std::vector<std::string>{"nav", "footer", "aside", "script", "style", ".ads", "#comments"};
  settings.category_filter = CategoryFilter(AuditProfile::kFull);
  return settings;
}

AnalyzerSettings build_ai_analyzers(const CrawlConfig& config,
                                    const CategoryFilter& category_filter) {
  // Nothing below assigns the two selector lists or `provider_context`, so these come from here.
  AnalyzerSettings settings = AnalyzerSettings::defaults();
  settings.user_agent = config.user_agent;
  const auto provider = [](AiProvider which, bool enabled, const std::optional<std::string>& key,
                           const std::string& model, const std::optional<std::string>& prompt) {
    if (!enabled) return default_provider_settings(which);
    return AiProviderSettings::create(which, key, model, prompt);
  };
  settings.anthropic =
      provider(AiProvider::kAnthropic, config.use_anthropic, config.anthropic_api_key,
               config.anthropic_model, config.anthropic_prompt_file);
  settings.deepseek = provider(AiProvider::kDeepSeek, config.use_deepseek, config.deepseek_api_key,
                               config.deepseek_model, config.deepseek_prompt_file);
  settings.openai = provider(AiProvider::kOpenAi, config.use_openai, config.openai_api_key,
                             config.openai_model, config.openai_prompt_file);
  settings.gemini = provider(AiProvider::kGemini, config.use_gemini, config.gemini_api_key,
                             config.gemini_model, config.gemini_prompt_file);
  settings.segments = config.segments;
  settings.category_filter = category_filter;
  settings.disable_external_links = config.disable_external_links;
  // The switches are kept beside the provider settings because those cannot always tell the two
  // states apart: a provider switched on with the default model and no key or prompt looks just
  // like one switched off.
  settings.use_anthropic = config.use_anthropic;
  settings.use_deepseek = config.use_deepseek;
  settings.use_openai = config.use_openai;
  settings.use_gemini = config.use_gemini;
  settings.enable_semantic_analysis = config.enable_semantic_analysis;
  settings.spa = config.spa;
  settings.network_guard = config.enable_net_guard;
  return settings;
}

}  // namespace tarvelin
