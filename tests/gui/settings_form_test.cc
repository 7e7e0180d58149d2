// The Settings dialog's model: what the controls show for a configuration, the checks on what
// was typed and how OK writes the controls back.
#include "core/settings_form.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "core/config_text.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

namespace tarvelin::gui {
namespace {

class SettingsFormTest : public ::testing::Test {
 protected:
  // Building a record creates the default output folder: keep it in a temporary folder.
  tarvelin::testing::TempDir documents;
  // Members are built in declaration order, so the folder must stay above this line: its path is
  // read here. They are destroyed in reverse, so the environment object goes before the folder it
  // points to.
  tarvelin::testing::ScopedEnvironment documents_env{"XDG_DOCUMENTS_DIR", documents.path().c_str()};
};

TEST(SelectComboTextTest, FindsTheFirstItemIgnoringCaseElseTheFirstItem) {
  struct Case {
    std::string_view text;
    int expected;
  };
  // The last two rows give 0, the same index a match on the first item gives, so a caller cannot
  // tell a miss from a hit on that item.
  for (const Case& c :
       {Case{"cuda", 2}, Case{"CUDA", 2}, Case{"Metal", 3}, Case{"tpu", 0}, Case{"", 0}}) {
    EXPECT_EQ(SelectComboText(kDeviceItems, c.text), c.expected) << c.text;
  }
  // An empty list has no first item to fall back on, so the result is -1. GetComboText accepts
  // that -1 and gives an empty text, as it does for index 4, one past the last item.
  EXPECT_EQ(SelectComboText({}, "cpu"), -1);
  EXPECT_EQ(GetComboText(kDeviceItems, 1), "cpu");
  EXPECT_EQ(GetComboText(kDeviceItems, -1), "");
  EXPECT_EQ(GetComboText(kDeviceItems, 4), "");
}

TEST(NumberReadingTest, ReadsAsTheUnsignedConversionDoes) {
  struct Case {
    std::string_view text;
    std::uint64_t as32;
    std::uint64_t as64;
  };
  // Leading blanks are skipped and reading stops at the first character that is no digit, so "
  // 7x9" gives 7; a text without leading digits gives 0. Too large a number stops at the type's
  // maximum instead of wrapping: 4294967296 is one more than 32 bits hold, so the 32-bit reader
  // gives 4294967295 while the 64-bit one gives it exactly.
  for (const Case& c : {
           Case{"42", 42, 42},
           Case{"  7x9", 7, 7},
           Case{"abc", 0, 0},
           Case{"4294967296", std::numeric_limits<std::uint32_t>::max(), 4294967296ull},
           Case{"99999999999999999999999", std::numeric_limits<std::uint32_t>::max(),
                std::numeric_limits<std::uint64_t>::max()},
       }) {
    EXPECT_EQ(ReadUnsigned32(c.text), c.as32) << c.text;
    EXPECT_EQ(ReadUnsigned64(c.text), c.as64) << c.text;
  }
  // The threshold follows the same pattern as the whole numbers, with an exponent allowed: the
  // text after 1e-1 is ignored, and a text with no number reads as 0.
  EXPECT_FLOAT_EQ(ReadThreshold("0.85"), 0.85f);
  EXPECT_FLOAT_EQ(ReadThreshold(" 1e-1 and more"), 0.1f);
  EXPECT_FLOAT_EQ(ReadThreshold("high"), 0.0f);
  // The text has exactly three decimals, padded with zeros, so a stored value with more decimals
  // does not survive being shown and read back.
  EXPECT_EQ(FormatThreshold(0.95f), "0.950");
  EXPECT_EQ(FormatThreshold(0.7f), "0.700");
}

TEST_F(SettingsFormTest, LoadShowsTheRecordAndApplyWritesItBackUnchanged) {
  AppConfig config;
  config.output_dir = "/srv/reports";
  config.output_type = 3;
  config.max_pages = 250;
  // The lookup ignores case, so this selects item 2. Applying writes the item's own text, which is
  // why the record ends with "cuda" in lower case.
  config.device = "CUDA";
  config.semantic_similarity_threshold = 0.95f;
  config.use_deepseek_analyzer = true;
  config.use_gemini_analyzer = true;
  config.deepseek_api_key = "ds-key";
  config.deepseek_model = "deepseek-chat";
  const SettingsValues values = LoadSettingsValues(config);
  EXPECT_EQ(values.output_type, 3);
  EXPECT_EQ(values.max_pages, "250");
  EXPECT_FALSE(values.unlimited_pages);
  EXPECT_EQ(values.device, 2);
  EXPECT_EQ(values.similarity_threshold, "0.950");
  // The record above sets neither this field nor the query limit, so 20 and 10 are the defaults of
  // a new AppConfig.
  EXPECT_EQ(values.concurrent_requests, "20");
  EXPECT_EQ(values.query_limit, "10");
  EXPECT_EQ(values.provider, 2);  // the first switch on, in the items' order
  EXPECT_EQ(values.provider_fields.api_key, "ds-key");

  AppConfig applied = config.Clone();
  ApplySettingsValues(values, applied);
  EXPECT_EQ(applied.device, "cuda");
  EXPECT_EQ(applied.max_pages, 250u);
  EXPECT_EQ(applied.output_type, 3u);
  EXPECT_FLOAT_EQ(applied.semantic_similarity_threshold, 0.95f);
  // OK leaves only the selected provider on.
  EXPECT_TRUE(applied.use_deepseek_analyzer);
  EXPECT_FALSE(applied.use_gemini_analyzer);
}

// OK writes back only what the user changed: accepted as it opened, the form changes nothing,
// not even what its controls cannot show exactly (a device outside the list, several providers
// on, a threshold with four decimals).
TEST_F(SettingsFormTest, OkChangesOnlyWhatWasChanged) {
  AppConfig config;
  config.device = "tpu";
  // Shown with three decimals this becomes 0.951, so writing the control back would change the
  // record.
  config.semantic_similarity_threshold = 0.9512f;
  config.use_anthropic_analyzer = true;
  config.use_openai_analyzer = true;
  config.output_type = 42;
  const SettingsValues opened = LoadSettingsValues(config);

  AppConfig unchanged = config.Clone();
  // Passing the same values as edited and as opened stands for pressing OK without touching a
  // control.
  ApplyChangedSettings(opened, opened, unchanged);
  EXPECT_TRUE(DifferingConfigKeys(config, unchanged).empty());

  SettingsValues edited = opened;
  edited.disable_external_links = true;
  AppConfig one = config.Clone();
  ApplyChangedSettings(edited, opened, one);
  // The exact list matters: it also proves that the device, the threshold, the output type and
  // both provider switches were left alone, though their controls show something else than the
  // record holds.
  EXPECT_EQ(DifferingConfigKeys(config, one), (std::vector<std::string>{"disable_external_links"}));

  // Choosing a provider applies the provider rule: only the chosen one stays on.
  edited.provider = 4;
  // The order is key, model, prompt file, prompt.
  edited.provider_fields = {"g-key", "gemini-2", "", ""};
  AppConfig provider = config.Clone();
  ApplyChangedSettings(edited, opened, provider);
  EXPECT_TRUE(provider.use_gemini_analyzer);
  EXPECT_FALSE(provider.use_anthropic_analyzer || provider.use_openai_analyzer);
  // The device control stands at item 0 and the threshold's text is rounded, yet both stored
  // values survive because neither control differs from its opened state.
  EXPECT_EQ(provider.device, "tpu");
  EXPECT_FLOAT_EQ(provider.semantic_similarity_threshold, 0.9512f);
}

TEST_F(SettingsFormTest, UnknownStoredChoicesSelectTheFirstItem) {
  AppConfig config;
  config.device = "tpu";
  config.output_type = 42;
  const SettingsValues values = LoadSettingsValues(config);
  EXPECT_EQ(values.device, 0);
  EXPECT_EQ(values.output_type, 0);
  // Unlike ApplyChangedSettings, this writes every control without comparing, so the fallback
  // selection replaces the stored "tpu" and 42.
  ApplySettingsValues(values, config);
  EXPECT_EQ(config.device, "auto");
  EXPECT_EQ(config.output_type, 0u);
}

TEST_F(SettingsFormTest, ProviderRule) {
  AppConfig config;
  config.anthropic_api_key = "a-key";
  config.anthropic_model = "claude-x";
  config.openai_api_key = "o-key";
  config.use_anthropic_analyzer = true;
  config.use_openai_analyzer = true;

  EXPECT_EQ(ProviderHint(kNoProvider), "No provider selected \u2014 analyzer will be disabled.");
  EXPECT_EQ(ProviderHint(4), "Gemini");
  EXPECT_EQ(ProviderFieldsOf(config, 3).api_key, "o-key");
  EXPECT_EQ(ProviderFieldsOf(config, kNoProvider).model, "");

  // "None": every switch off, every provider's fields kept.
  SettingsValues values = LoadSettingsValues(config);
  values.provider = kNoProvider;
  // These fields are empty. With no provider selected they are written nowhere, so the stored keys
  // and models checked below stay.
  values.provider_fields = ProviderFieldsOf(config, kNoProvider);
  AppConfig none = config.Clone();
  ApplySettingsValues(values, none);
  EXPECT_FALSE(none.use_anthropic_analyzer || none.use_deepseek_analyzer ||
               none.use_openai_analyzer || none.use_gemini_analyzer);
  EXPECT_EQ(none.anthropic_api_key, "a-key");
  EXPECT_EQ(none.anthropic_model, "claude-x");

  // A provider: its switch on and its four fields from the controls.
  values.provider = 4;
  values.provider_fields = {"g-key", "gemini-2", "/p.txt", "Be brief"};
  // The copy is taken from the record with two switches on, so the checks below show that choosing
  // Gemini turns both off.
  AppConfig gemini = config.Clone();
  ApplySettingsValues(values, gemini);
  EXPECT_TRUE(gemini.use_gemini_analyzer);
  EXPECT_FALSE(gemini.use_anthropic_analyzer || gemini.use_openai_analyzer);
  EXPECT_EQ(gemini.gemini_api_key, "g-key");
  EXPECT_EQ(gemini.gemini_model, "gemini-2");
  EXPECT_EQ(gemini.gemini_prompt_file, "/p.txt");
  EXPECT_EQ(gemini.gemini_prompt, "Be brief");
  EXPECT_EQ(gemini.anthropic_api_key, "a-key");
}

TEST_F(SettingsFormTest, PageLimitRuleAndEmptyNumbersKeepTheirFields) {
  struct Case {
    bool unlimited;
    std::string text;
    std::optional<std::uint64_t> expected;
  };
  // The page limit starts at 5 and never keeps that value: "Unlimited" wins over a typed 300, and
  // an empty text clears the limit too. The other four numbers differ, as an empty text leaves
  // their stored value in place.
  for (const Case& c :
       {Case{true, "300", std::nullopt}, Case{false, "", std::nullopt}, Case{false, "300", 300}}) {
    AppConfig config;
    config.max_pages = 5;
    SettingsValues values = LoadSettingsValues(config);
    values.unlimited_pages = c.unlimited;
    values.max_pages = c.text;
    values.concurrent_requests = "";
    values.rate_limit = "";
    values.similarity_threshold = "";
    values.query_limit = "";
    // These are set after the form was loaded, so the values expected below can come only from the
    // record and not from the controls.
    config.concurrent_requests = 7;
    config.rate_limit = 9;
    config.semantic_similarity_threshold = 0.5f;
    config.query_limit = 3;
    ApplySettingsValues(values, config);
    EXPECT_EQ(config.max_pages, c.expected) << c.unlimited << " " << c.text;
    EXPECT_EQ(config.concurrent_requests, 7u);
    EXPECT_EQ(config.rate_limit, 9u);
    EXPECT_FLOAT_EQ(config.semantic_similarity_threshold, 0.5f);
    EXPECT_EQ(config.query_limit, 3);
  }
}

TEST_F(SettingsFormTest, ValuesOutOfRangeAreRefusedWithTheirCategory) {
  using Field = std::string SettingsValues::*;
  struct Case {
    // A pointer to member lets each row replace one text control and leave the rest as loaded.
    Field field;
    std::string text;
    std::optional<int> category;  // none: accepted
    // When empty, only the category is compared.
    std::string message = {};
  };
  // Rows sit on both sides of a limit: 1024 requests pass and 1025 do not, and a rate limit of 0
  // passes while 1001 does not. An empty text is accepted, since applying it has a defined
  // meaning. The query limit has an upper bound as well: 4294967295 is refused although it is
  // positive.
  const Case cases[] = {
      {&SettingsValues::concurrent_requests, "0", kCrawlingCategory,
       "Invalid value for concurrent-requests. Must be an integer between 1 and 1024."},
      {&SettingsValues::concurrent_requests, "1025", kCrawlingCategory},
      {&SettingsValues::concurrent_requests, "1024", std::nullopt},
      {&SettingsValues::concurrent_requests, "", std::nullopt},
      {&SettingsValues::rate_limit, "1001", kCrawlingCategory,
       "Invalid value for rate-limit. Must be an integer between 0 and 1000."},
      {&SettingsValues::rate_limit, "0", std::nullopt},
      {&SettingsValues::max_pages, "0", kCrawlingCategory,
       "Invalid value for max_pages. Must be a positive integer."},
      {&SettingsValues::max_pages, "", std::nullopt},
      {&SettingsValues::query_limit, "0", kSemanticCategory,
       "Invalid value for query-limit. Must be a positive integer."},
      {&SettingsValues::query_limit, "4294967295", kSemanticCategory},
      {&SettingsValues::query_limit, "", std::nullopt},
  };
  AppConfig config;
  for (const Case& c : cases) {
    // Loading afresh for each row keeps a refused text from reaching the next one.
    SettingsValues values = LoadSettingsValues(config);
    // With the box checked the page limit is not read, and the row with "0" would find no problem.
    values.unlimited_pages = false;
    values.*c.field = c.text;
    const std::optional<SettingsProblem> problem = CheckSettingsValues(values);
    // This must be an ASSERT: it stops the test before the lines below dereference a category that
    // the row does not have.
    ASSERT_EQ(problem.has_value(), c.category.has_value()) << c.text;
    if (!problem) continue;
    EXPECT_EQ(problem->category, *c.category);
    if (!c.message.empty()) {
      EXPECT_EQ(problem->message, c.message);
    }
  }
  // With "Unlimited" checked the page limit's edit is not read.
  SettingsValues values = LoadSettingsValues(config);
  values.unlimited_pages = true;
  // The same "0" is refused in the table above, where the box is off.
  values.max_pages = std::string(1, '0');
  EXPECT_FALSE(CheckSettingsValues(values).has_value());
}

}  // namespace
}  // namespace tarvelin::gui
