#include "quarnel/providers/analyzer_settings.h"

namespace tarvelin {
namespace {

AiProviderSettings default_provider_settings(AiProvider provider) {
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

}  // namespace tarvelin
