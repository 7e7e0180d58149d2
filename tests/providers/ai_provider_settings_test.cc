/*
 * Checks how a provider's model, API key and custom prompt are chosen between the configured
 * value, an environment variable and a built-in default, and how the outcome reaches the analyzer
 * settings. The prompt file is read while the settings are created, but the variables are looked
 * up when a value is resolved. So a test sets its variable before resolving and starts capturing
 * log lines before creating. The table tests cover the choice itself, and the last test covers a
 * whole crawl configuration.
 */
#include "quarnel/providers/ai_provider_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "quarnel/providers/analyzer_settings.h"
#include "support/log_lines.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

namespace tarvelin {
namespace {

using testing::ScopedEnvironment;
using testing::TempDir;

// Creates settings without a prompt file, so no file is read. The key comes last here because most
// callers leave it out, whereas create() takes it before the model.
AiProviderSettings settings_of(AiProvider provider, std::string model,
                               std::optional<std::string> key = std::nullopt) {
  return AiProviderSettings::create(provider, key, std::move(model), std::nullopt);
}

// An empty optional for the variable stands for one that is not set, which differs from a blank
// one. The name becomes part of the test name, so it must be unique in its table and made of
// letters and digits.
struct ModelCase {
  const char* name;
  AiProvider provider;
  std::string configured;
  std::optional<std::string> variable;
  std::string expected;
};

class ResolveModel : public ::testing::TestWithParam<ModelCase> {};

// A configured model equal to the provider's default counts as no choice, so the variable may
// replace it: gpt-5.6-luna with OPENAI_MODEL=gpt-5 gives gpt-5, while a configured gpt-4o stays.
TEST_P(ResolveModel, ConfiguredModelWinsUnlessEmptyOrDefault) {
  const ModelCase& c = GetParam();
  ScopedEnvironment env(std::string(provider_env_prefix(c.provider)) + "_MODEL", c.variable);
  EXPECT_EQ(settings_of(c.provider, c.configured).resolve_model(), c.expected);
}

// A variable that is blank or not valid UTF-8 is passed over, but one that is used keeps its
// spaces, as in " claude-x ". With nothing usable the provider's default model is the result.
INSTANTIATE_TEST_SUITE_P(
    Table, ResolveModel,
    ::testing::Values(ModelCase{"DefaultReplacedByVariable", AiProvider::kOpenAi, "gpt-5.6-luna",
                                "gpt-5", "gpt-5"},
                      ModelCase{"OtherModelKept", AiProvider::kOpenAi, "gpt-4o", "gpt-5", "gpt-4o"},
                      ModelCase{"BlankVariableIgnored", AiProvider::kOpenAi, "gpt-5.6-luna", "   ",
                                "gpt-5.6-luna"},
                      ModelCase{"EmptyGivesDefault", AiProvider::kGemini, "", std::nullopt,
                                "gemini-3.5-flash-lite"},
                      ModelCase{"EmptyTakesVariableUntrimmed", AiProvider::kAnthropic, "",
                                " claude-x ", " claude-x "},
                      ModelCase{"DefaultKeptWithoutVariable", AiProvider::kDeepSeek,
                                "deepseek-flash", std::nullopt, "deepseek-flash"},
                      ModelCase{"InvalidUtf8VariableIsUnset", AiProvider::kOpenAi, "", "gpt\xff",
                                "gpt-5.6-luna"}),
    [](const auto& info) { return std::string(info.param.name); });

// The error text is compared only when no key is expected, so the successful cases leave it empty.
struct KeyCase {
  const char* name;
  AiProvider provider;
  std::optional<std::string> configured;
  std::optional<std::string> variable;
  std::optional<std::string> key;  // none: the error below
  std::string error;
};

class ResolveApiKey : public ::testing::TestWithParam<KeyCase> {};

// A configured key wins unless it is blank, and blankness is only a test: the chosen key keeps its
// spaces, so "  sk-1  " comes back unchanged. A blank variable counts as missing too, and the
// error names both the provider and the variable.
TEST_P(ResolveApiKey, ConfiguredThenVariableElseError) {
  const KeyCase& c = GetParam();
  ScopedEnvironment env(std::string(provider_env_prefix(c.provider)) + "_API_KEY", c.variable);
  const AiProviderSettings settings =
      settings_of(c.provider, std::string(default_model(c.provider)), c.configured);
  const auto key = settings.resolve_api_key();
  if (c.key) {
    ASSERT_TRUE(key.ok()) << key.error().message;
    EXPECT_EQ(*key, *c.key);
  } else {
    ASSERT_FALSE(key.ok());
    EXPECT_EQ(key.error().message, c.error);
    // The same failure must come out of create_ai_analyzer with its text unchanged.
    const auto analyzer = create_ai_analyzer(settings);
    ASSERT_FALSE(analyzer.ok());
    EXPECT_EQ(analyzer.error().message, c.error);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ResolveApiKey,
    ::testing::Values(
        KeyCase{"ConfiguredKeptWithItsSpaces", AiProvider::kOpenAi, "  sk-1  ", "sk-env",
                "  sk-1  ", ""},
        KeyCase{"BlankConfiguredFallsToVariable", AiProvider::kOpenAi, "   ", " sk-env", " sk-env",
                ""},
        KeyCase{"BlankEverywhere", AiProvider::kOpenAi, "   ", "\t", std::nullopt,
                "OpenAI API key not configured and OPENAI_API_KEY is not set"},
        KeyCase{"NothingAnthropic", AiProvider::kAnthropic, std::nullopt, std::nullopt,
                std::nullopt, "Anthropic API key not configured and ANTHROPIC_API_KEY is not set"},
        KeyCase{"NothingGemini", AiProvider::kGemini, std::nullopt, std::nullopt, std::nullopt,
                "Gemini API key not configured and GEMINI_API_KEY is not set"},
        KeyCase{"NothingDeepSeek", AiProvider::kDeepSeek, "", std::nullopt, std::nullopt,
                "DeepSeek API key not configured and DEEPSEEK_API_KEY is not set"}),
    [](const auto& info) { return std::string(info.param.name); });

// The variable here is ANTHROPIC_PROMPT. warns tells whether exactly one log line is expected or
// none at all.
struct PromptCase {
  const char* name;
  std::optional<std::string> file_text;  // none: no prompt file configured
  std::optional<std::string> variable;
  std::optional<std::string> expected;
  bool warns;
};

class ResolveCustomPrompt : public ::testing::TestWithParam<PromptCase> {};

TEST_P(ResolveCustomPrompt, FileThenVariable) {
  const PromptCase& c = GetParam();
  TempDir dir;
  ScopedEnvironment env("ANTHROPIC_PROMPT", c.variable);
  std::optional<std::string> path;
  if (c.file_text) path = dir.write("prompt.txt", *c.file_text).string();
  // Has to exist before create(), which is where a bad prompt file is reported.
  LogLines lines;
  const AiProviderSettings settings =
      AiProviderSettings::create(AiProvider::kAnthropic, "k", "", path);
  EXPECT_EQ(settings.resolve_custom_prompt(), c.expected);
  EXPECT_EQ(lines.lines().size(), c.warns ? 1u : 0u);
  // The analyzer must carry the prompt resolved above, and the empty model must have become the
  // provider's default.
  const auto analyzer = create_ai_analyzer(settings);
  ASSERT_TRUE(analyzer.ok());
  EXPECT_EQ(analyzer->custom_prompt, c.expected);
  EXPECT_EQ(analyzer->model, "claude-haiku-4-5");
  EXPECT_EQ(analyzer->api_key, "k");
}

// File and variable follow different rules for blank text. A file of white space falls through to
// the variable, but a variable of one space is taken as the prompt and only an empty one counts as
// none. The text "bad \xc3" ends in a lead byte without its continuation, so it is not UTF-8 and
// costs a warning.
INSTANTIATE_TEST_SUITE_P(
    Table, ResolveCustomPrompt,
    ::testing::Values(
        PromptCase{"FileTextUntrimmed", " Check {url}\n", "env", " Check {url}\n", false},
        PromptCase{"BlankFileFallsToVariable", " \n\t", "env", "env", false},
        PromptCase{"VariableOfOneSpace", std::nullopt, " ", " ", false},
        PromptCase{"EmptyVariableIsNone", std::nullopt, "", std::nullopt, false},
        PromptCase{"NotUtf8WarnsAndFallsToVariable", "bad \xc3", "env", "env", true},
        PromptCase{"NothingAnywhere", std::nullopt, std::nullopt, std::nullopt, false}),
    [](const auto& info) { return std::string(info.param.name); });

// An unusable prompt file is not fatal: settings are still created, one warning names the path and
// the provider, and the prompt falls back to the variable.
TEST(PromptFile, MissingOrEmptyPath) {
  TempDir dir;
  ScopedEnvironment env("OPENAI_PROMPT", "from env");
  LogLines lines;
  const std::string missing = dir.file("absent.txt").string();
  const auto with_missing =
      AiProviderSettings::create(AiProvider::kOpenAi, std::nullopt, "", missing);
  ASSERT_EQ(lines.lines().size(), 1u);
  EXPECT_NE(lines.lines()[0].find(missing), std::string::npos);
  EXPECT_NE(lines.lines()[0].find("OpenAI"), std::string::npos);
  EXPECT_EQ(with_missing.resolve_custom_prompt(), "from env");

  // A folder, or a FIFO that no one writes to, fails as a read does: a warning, no wait.
  const std::string folder = dir.path().string();
  const std::string fifo = dir.file("prompt.fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const auto& [path, reason] :
       {std::pair{folder, "Is a directory"}, std::pair{fifo, "not a regular file"}}) {
    // Drops the earlier warnings so that the count of one holds for this path alone.
    lines.clear();
    const auto with_other = AiProviderSettings::create(AiProvider::kOpenAi, std::nullopt, "", path);
    ASSERT_EQ(lines.lines().size(), 1u);
    EXPECT_NE(
        lines.lines()[0].find("Error reading prompt file " + path + " for OpenAI: " + reason + "."),
        std::string::npos)
        << lines.lines()[0];
    // Looks at the stored field, because resolve_custom_prompt() would return the variable's "from
    // env" and hide whether the file gave anything.
    EXPECT_FALSE(with_other.custom_prompt.has_value());
  }

  lines.clear();
  // An empty path means that no file is configured, so there is neither a read nor a warning.
  const auto with_empty = AiProviderSettings::create(AiProvider::kOpenAi, std::nullopt, "", "");
  EXPECT_TRUE(lines.lines().empty());
  EXPECT_FALSE(with_empty.custom_prompt.has_value());
}

// Gemini is switched off but fully configured. Its prompt file does not exist, so reading it would
// log a warning, and the empty log shows that it was left alone.
TEST(BuildAiAnalyzers, SwitchedOffProvidersIgnoreTheirConfiguration) {
  TempDir dir;
  CrawlConfig config;
  config.user_agent = "UA/2";
  config.use_openai = true;
  config.openai_api_key = "sk-open";
  config.openai_model = "gpt-4o";
  config.openai_prompt_file = dir.write("p.txt", "Prompt {url}").string();
  config.use_gemini = false;
  config.gemini_api_key = "g-key";
  config.gemini_model = "gemini-x";
  config.gemini_prompt_file = dir.file("does-not-exist.txt").string();
  config.enable_net_guard = true;
  LogLines lines;
  const AnalyzerSettings settings = build_ai_analyzers(config, CategoryFilter(AuditProfile::kFull));
  EXPECT_TRUE(lines.lines().empty()) << "the switched-off provider's prompt file was read";
  EXPECT_EQ(settings.user_agent, "UA/2");
  EXPECT_TRUE(settings.use_openai);
  EXPECT_FALSE(settings.use_gemini);
  EXPECT_TRUE(settings.network_guard);
  EXPECT_EQ(settings.openai.api_key, "sk-open");
  EXPECT_EQ(settings.openai.model, "gpt-4o");
  EXPECT_EQ(settings.openai.custom_prompt, "Prompt {url}");
  EXPECT_EQ(settings.openai.provider, AiProvider::kOpenAi);
  // A provider that is off still gets settings, with its own provider value and default model but
  // without the configured key.
  EXPECT_FALSE(settings.gemini.api_key.has_value());
  EXPECT_EQ(settings.gemini.model, "gemini-3.5-flash-lite");
  EXPECT_EQ(settings.gemini.provider, AiProvider::kGemini);
  // The configuration above sets no selectors, yet seven are expected in the result.
  ASSERT_TRUE(settings.exclude_selectors.has_value());
  EXPECT_EQ(settings.exclude_selectors->size(), 7u);
}

}  // namespace
}  // namespace tarvelin
