/*
 * Pins the values AnalyzerSettings::defaults() hands out, so that a changed default shows up as a
 * failure. One settings object is built and then read: first the four AI providers through a small
 * table, then the selectors, categories and switches.
 */
#include "quarnel/providers/analyzer_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvelin {
namespace {

TEST(AnalyzerSettingsDefaults, MatchTheConfigurationDefaultsAndRunEverything) {
  const AnalyzerSettings settings = AnalyzerSettings::defaults();
  EXPECT_EQ(settings.user_agent, "Tarvelin/1.0");
  // Each row refers to a member of `settings` without copying it, and pairs it with the identity
  // and model expected there. A provider placed in the wrong member therefore fails.
  const struct {
    const AiProviderSettings& settings;
    AiProvider provider;
    const char* model;
  } providers[] = {
      {settings.anthropic, AiProvider::kAnthropic, "claude-haiku-4-5"},
      {settings.deepseek, AiProvider::kDeepSeek, "deepseek-flash"},
      {settings.openai, AiProvider::kOpenAi, "gpt-5.6-luna"},
      {settings.gemini, AiProvider::kGemini, "gemini-3.5-flash-lite"},
  };
  for (const auto& p : providers) {
    EXPECT_EQ(p.settings.provider, p.provider);
    EXPECT_EQ(p.settings.model, p.model);
    EXPECT_FALSE(p.settings.api_key.has_value());
    EXPECT_FALSE(p.settings.custom_prompt.has_value());
  }
  EXPECT_TRUE(settings.segments.empty());
  EXPECT_FALSE(settings.content_selectors.has_value());
  // Vector equality also fixes the order of the selectors.
  EXPECT_EQ(
      settings.exclude_selectors,
      (std::vector<std::string>{"nav", "footer", "aside", "script", "style", ".ads", "#comments"}));
  EXPECT_EQ(settings.category_filter.enabled_categories().size(), 21u);
  // Eight switches share one check, so a failure does not tell which of them is on.
  EXPECT_FALSE(settings.disable_external_links || settings.use_anthropic || settings.use_deepseek ||
               settings.use_openai || settings.use_gemini || settings.enable_semantic_analysis ||
               settings.spa || settings.network_guard);
}

}  // namespace
}  // namespace tarvelin
