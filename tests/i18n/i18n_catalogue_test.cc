/*
 * Checks how message keys become text, help links and log records, first on the process-wide
 * catalogue and then on small ones built from JSON held here. Placeholders are filled one name and
 * value pair at a time, and a lookup goes from the asked locale to the default locale and then to
 * the key itself. The last part drives a slot that builds its catalogue on first use through a
 * builder function, and counts how often that builder runs. Tests that read log records open the
 * log file before the calls that write them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/env.h"
#include "quarnel/i18n/global_i18n.h"
#include "quarnel/i18n/i18n.h"
#include "quarnel/i18n/translate.h"
#include "support/log_lines.h"

namespace tarvelin {
namespace {

using testing::TempDir;

// The process-wide catalogue, built from the library's own data.

TEST(TranslateTest, KnownKeyGivesItsEnglishText) {
  EXPECT_EQ(translate("log.no_effective_page_limit"), "No effective page limit set");
}

TEST(TranslateTest, KeyHeldOnlyByTheEnglishFileIsFound) {
  // The doubled backslash makes the expected prefix start with a literal backslash, not with the
  // escape byte. With position 0, rfind can match only at the start, so a result of 0 means
  // "begins with".
  EXPECT_EQ(translate("log.database_error").rfind("\\x1b[91m", 0), 0u);
}

TEST(TranslateTest, ProcessCatalogueIsEnglishWhateverLocaleSays) {
  ASSERT_TRUE(base::env_set("LOCALE", "es"));
  // A lookup has to come first, because taking a snapshot does not build a catalogue.
  translate("log.crawler_created");
  const std::optional<I18n> copy = i18n_snapshot();
  // The variable is removed before the assertions, so a failed ASSERT cannot leave it set for
  // later tests in the same process.
  base::env_remove("LOCALE");
  ASSERT_TRUE(copy.has_value());
  EXPECT_EQ(copy->default_locale(), "en");
  EXPECT_EQ(copy->current_locale(), "en");
}

TEST(SubstituteParamsTest, FillsTheNamedPlaceholder) {
  EXPECT_EQ(substitute_params("log.page_limit_reached", {{"limit", "50"}}),
            "Page limit reached (50 pages). Stopping crawl.");
  // A placeholder without a matching pair stays in the text as written, here {error}.
  EXPECT_EQ(substitute_params("log.field_vitals_failed", {{"url", "https://a.example/"}}),
            "Could not read field performance data for https://a.example/: {error}");
  EXPECT_EQ(substitute_params("log.no_effective_page_limit", {}), "No effective page limit set");
}

// Each pair runs over the whole text left by the pairs before it. With url first, the text becomes
// "... for {error}: {error}" and the error pair then fills both. With error first, its pass is
// over when url brings in a new {error}, which therefore stays.
TEST(SubstituteParamsTest, PairOrderDecidesWhetherAnInsertedPlaceholderIsFilled) {
  EXPECT_EQ(substitute_params("log.field_vitals_failed", {{"url", "{error}"}, {"error", "E"}}),
            "Could not read field performance data for E: E");
  EXPECT_EQ(substitute_params("log.field_vitals_failed", {{"error", "E"}, {"url", "{error}"}}),
            "Could not read field performance data for {error}: E");
}

TEST(HelpLinkTest, KeysWithAndWithoutAHelpPage) {
  const std::optional<I18n> catalogue = current_i18n();
  ASSERT_TRUE(catalogue.has_value());
  EXPECT_EQ(catalogue->help_link("meta.title_too_long"), std::nullopt);
  const std::optional<std::string> link = catalogue->help_link("ai_readiness.llms_txt_missing");
  ASSERT_TRUE(link.has_value());
  const std::string path = "/en/technical-seo/ai-readiness-analyzer/llms-txt-missing";
  // This guards the subtraction below: for a link shorter than the path the unsigned difference
  // would wrap, and substr would throw instead of reporting a failed check. Comparing only the
  // tail leaves the front of the link open.
  ASSERT_GE(link->size(), path.size());
  EXPECT_EQ(link->substr(link->size() - path.size()), path);
}

// Catalogue records reach the log file only, never the host callback.
class CatalogueRecordTest : public LogTest {};

TEST_F(CatalogueRecordTest, MissingKeyGivesTheKeyAndAnErrorRecord) {
  const std::string path = open_file("i18n.log");
  EXPECT_EQ(translate("no_such.key"), "no_such.key");

  // The callback must stay silent even though the lookup failed; the single record is looked for
  // in the file.
  EXPECT_TRUE(received_lines().empty());
  const auto lines = split_lines(TempDir::read(path));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(file_line_rest(lines[0]),
            "[ERROR] tarvelin_lib::quarnel::i18n: Translation for key 'no_such.key' not found in "
            "any locale");
}

// Placeholder filling, on texts of the test's own.

struct FillCase {
  // Becomes the last part of the test's name, so it has to be unique within the suite and may hold
  // only letters, digits and underscores.
  const char* name;
  std::string text;
  std::vector<MessageParam> params;
  std::string expected;
};

class FillPlaceholders : public ::testing::TestWithParam<FillCase> {};

TEST_P(FillPlaceholders, FillsEachPairInOrder) {
  EXPECT_EQ(fill_placeholders(GetParam().text, GetParam().params), GetParam().expected);
}

// Within one pair the search goes on after the inserted value, which is why {x} filled with
// "{x}{x}" ends there instead of growing without end. Between pairs the text is searched afresh:
// {a} becomes {b} and then 2, but with the pairs swapped {b} arrives after its pair has run. Of
// two pairs with the same name, the second finds something only if the first put the placeholder
// back.
INSTANTIATE_TEST_SUITE_P(
    Cases, FillPlaceholders,
    ::testing::Values(
        FillCase{"no_pairs", "a {x} b", {}, "a {x} b"},
        FillCase{"unknown_name", "a {x} b", {{"y", "1"}}, "a {x} b"},
        FillCase{"every_occurrence", "{x}-{x}-{x}", {{"x", "1"}}, "1-1-1"},
        FillCase{"inserted_value_not_rescanned", "{x}", {{"x", "{x}{x}"}}, "{x}{x}"},
        FillCase{"other_braces_left_alone", "{ x} {x }{}{X}{x", {{"x", "1"}}, "{ x} {x }{}{X}{x"},
        FillCase{"nested_braces", "{{x}}", {{"x", "1"}}, "{1}"},
        FillCase{"later_pair_fills_earlier_value", "{a}", {{"a", "{b}"}, {"b", "2"}}, "2"},
        FillCase{"earlier_pair_misses_later_value", "{a}", {{"b", "2"}, {"a", "{b}"}}, "{b}"},
        FillCase{"first_of_two_same_names_wins", "{a}{a}", {{"a", "1"}, {"a", "2"}}, "11"},
        FillCase{"same_name_brought_back", "{a}", {{"a", "{a}"}, {"a", "2"}}, "2"},
        FillCase{"empty_name_fills_empty_braces", "x{}y{}", {{"", "1"}}, "x1y1"},
        FillCase{"empty_value_removes", "a{x}b{x}", {{"x", ""}}, "ab"},
        FillCase{"values_unescaped", "<{x}>", {{"x", "\"&'\\n"}}, "<\"&'\\n>"},
        FillCase{"multibyte_text",
                 "\xC3\xA9{x}\xE2\x82\xAC",
                 {{"x", "\xF0\x9F\x98\x80"}},
                 "\xC3\xA9\xF0\x9F\x98\x80\xE2\x82\xAC"}),
    [](const ::testing::TestParamInfo<FillCase>& info) { return std::string(info.param.name); });

// Catalogues built from data of the test's own.

const CatalogueFile kEnglish{"en", R"({"locale": "en", "messages": {"k": "English",
                                      "only_en": "Only English"}})"};
// Has no "only_en" message, so asking for that key in Spanish forces the fallback to English.
const CatalogueFile kSpanish{"es", R"({"locale": "es", "messages": {"k": "Spanish"}})"};
// A links file is one flat object from key to link, without the locale and messages members of a
// translation file.
const CatalogueFile kLinks{"en", R"({"meta.a": "https://help.example/a"})"};

// Fixes the default locale to "en", so the translations must include a file for it. On failure the
// result is empty and error holds the reason.
std::optional<I18n> build(const std::vector<CatalogueFile>& translations,
                          const std::vector<CatalogueFile>& links, std::string& error) {
  return I18n::create_from("en", translations, links, error);
}

struct BuildErrorCase {
  const char* name;
  std::vector<CatalogueFile> translations;
  std::vector<CatalogueFile> links;
  // Only a part of the message is compared, so the wording around it may change without breaking
  // the case.
  std::string error_part;
};

class BuildErrors : public ::testing::TestWithParam<BuildErrorCase> {};

TEST_P(BuildErrors, BuildingFailsWithTheReason) {
  std::string error;
  // The build has to run before error is searched, since it is the call that fills it.
  EXPECT_FALSE(build(GetParam().translations, GetParam().links, error).has_value());
  EXPECT_NE(error.find(GetParam().error_part), std::string::npos) << error;
}

// One bad file fails the whole build, even after a good one: kEnglish followed by "nope" gives no
// catalogue. For a value of the wrong type the reason names the key, so {"k": 1} reports `k`. The
// last case holds only well-formed data and fails because "en" has no file among the translations.
INSTANTIATE_TEST_SUITE_P(
    Cases, BuildErrors,
    ::testing::Values(
        BuildErrorCase{"not_json", {{"en", "{"}}, {}, "parse error"},
        BuildErrorCase{"not_an_object", {{"en", "[]"}}, {}, "struct TranslationFile"},
        BuildErrorCase{"missing_locale", {{"en", R"({"messages": {}})"}}, {}, "`locale`"},
        BuildErrorCase{"missing_messages", {{"en", R"({"locale": "en"})"}}, {}, "`messages`"},
        BuildErrorCase{
            "message_not_text", {{"en", R"({"locale": "en", "messages": {"k": 1}})"}}, {}, "`k`"},
        BuildErrorCase{"member_twice",
                       {{"en", R"({"locale": "en", "messages": {}, "locale": "es"})"}},
                       {},
                       "duplicate field `locale`"},
        BuildErrorCase{"broken_file_stops_reading", {kEnglish, {"es", "nope"}}, {}, "parse error"},
        BuildErrorCase{"help_link_not_text", {kEnglish}, {{"en", R"({"a": null})"}}, "`a`"},
        BuildErrorCase{"no_file_for_the_locale",
                       {kSpanish},
                       {},
                       "Default locale 'en' is not available in built-in translations"}),
    [](const ::testing::TestParamInfo<BuildErrorCase>& info) {
      return std::string(info.param.name);
    });

// The later file replaces the earlier one as a whole and is not merged with it. "old" existed only
// in the first file, so its lookup gives back the key.
TEST(I18nTest, LaterFileOfTheSameNameReplacesTheEarlier) {
  std::string error;
  const auto catalogue =
      build({{"en", R"({"locale": "en", "messages": {"old": "x"}})"}, kEnglish}, {kLinks}, error);
  ASSERT_TRUE(catalogue.has_value()) << error;
  EXPECT_EQ(catalogue->lookup("k", "en"), "English");
  EXPECT_EQ(catalogue->lookup("old", "en"), "old");
}

TEST(I18nTest, HelpLinksMatchTheWholeKeyExactly) {
  std::string error;
  const auto catalogue = build({kEnglish}, {kLinks}, error);
  ASSERT_TRUE(catalogue.has_value()) << error;
  // The links are asked of a copy, which shows that copying a catalogue carries them along.
  const I18n copy = *catalogue;
  EXPECT_EQ(copy.help_link("meta.a"), "https://help.example/a");
  EXPECT_EQ(copy.help_link("meta"), std::nullopt);
  EXPECT_EQ(copy.help_link("META.A"), std::nullopt);
  EXPECT_EQ(copy.help_link("meta.a.b"), std::nullopt);
}

class LookupTest : public LogTest {
 protected:
  void SetUp() override {
    // This override hides the base version, which the framework would then not run unless it is
    // called here.
    LogTest::SetUp();
    log_path_ = open_file("lookup.log");
    std::string error;
    catalogue_ = build({kEnglish, kSpanish}, {kLinks}, error);
    // A fatal failure in SetUp makes the framework skip the test body, so the tests can
    // dereference catalogue_ without checking it again.
    ASSERT_TRUE(catalogue_.has_value()) << error;
  }

  // Reads the file anew on each call and returns, in order, what file_line_rest leaves of each
  // line: level, target and text.
  std::vector<std::string> records() {
    std::vector<std::string> out;
    for (const std::string& line : split_lines(TempDir::read(log_path_))) {
      out.push_back(file_line_rest(line));
    }
    return out;
  }

  std::string log_path_;
  std::optional<I18n> catalogue_;
};

TEST_F(LookupTest, FoundInTheAskedLocaleWithoutARecord) {
  EXPECT_EQ(catalogue_->lookup("k", "es"), "Spanish");
  EXPECT_EQ(catalogue_->lookup("k", "en"), "English");
  EXPECT_TRUE(records().empty());
}

// Two roads lead to the same fallback: Spanish exists but lacks "only_en", while "fr" has no file
// at all. Comparing the whole list also proves one record per lookup, in call order.
TEST_F(LookupTest, FallsBackToTheDefaultLocaleWithAWarnRecord) {
  EXPECT_EQ(catalogue_->lookup("only_en", "es"), "Only English");
  EXPECT_EQ(catalogue_->lookup("k", "fr"), "English");
  EXPECT_EQ(records(),
            (std::vector<std::string>{
                "[WARN] tarvelin_lib::quarnel::i18n: Translation for key 'only_en' not found in "
                "locale 'es', using default locale",
                "[WARN] tarvelin_lib::quarnel::i18n: Translation for key 'k' not found in locale "
                "'fr', using default locale"}));
  EXPECT_TRUE(received_lines().empty());
}

// "K" differs from the existing "k" only in case, so keys are case-sensitive. A key missing
// everywhere leaves just the ERROR record: the lookup in "es" writes no WARN on its way through
// the default locale.
TEST_F(LookupTest, MissingEverywhereGivesTheKeyWithAnErrorRecord) {
  EXPECT_EQ(catalogue_->lookup("K", "en"), "K");
  EXPECT_EQ(catalogue_->lookup("none", "es"), "none");
  EXPECT_EQ(records(), (std::vector<std::string>{
                           "[ERROR] tarvelin_lib::quarnel::i18n: Translation for key 'K' not "
                           "found in any locale",
                           "[ERROR] tarvelin_lib::quarnel::i18n: Translation for key 'none' not "
                           "found in any locale"}));
}

// The slot that holds a process-wide catalogue.

I18nSlot::Builder counting_builder(std::atomic<int>& calls) {
  // The counter is captured by reference and has to outlive the slot. The tests declare it before
  // the slot, so it is destroyed after it.
  return [&calls](std::string_view locale, std::string& error) {
    ++calls;
    return I18n::create_from(locale, std::vector<CatalogueFile>{kEnglish},
                             std::vector<CatalogueFile>{kLinks}, error);
  };
}

TEST(I18nSlotTest, SnapshotBeforeAnythingWasBuiltIsNone) {
  std::atomic<int> calls{0};
  I18nSlot slot(counting_builder(calls));
  EXPECT_FALSE(slot.snapshot().has_value());
  EXPECT_EQ(calls, 0);
  ASSERT_TRUE(slot.current().has_value());
  EXPECT_TRUE(slot.snapshot().has_value());
  // The result is dropped on purpose: this second call must reuse the held catalogue and leave the
  // count at 1.
  slot.current();
  EXPECT_EQ(calls, 1);
}

TEST(I18nSlotTest, ConcurrentFirstUsesAllGetTheCatalogue) {
  std::atomic<int> calls{0};
  I18nSlot slot(counting_builder(calls));
  // Sized before the threads start, so the vector never moves its elements and each thread writes
  // only its own one, without a lock.
  std::vector<std::string> texts(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // The index is captured by value, because the loop goes on changing it while the threads run.
    threads.emplace_back([&slot, &texts, i] {
      const std::optional<I18n> catalogue = slot.current();
      texts[i] = catalogue ? catalogue->lookup("k", catalogue->current_locale()) : "<none>";
    });
  }
  for (auto& thread : threads) thread.join();
  for (const std::string& text : texts) EXPECT_EQ(text, "English");
  const std::optional<I18n> held = slot.snapshot();
  ASSERT_TRUE(held.has_value());
  EXPECT_EQ(held->current_locale(), "en");
  // Not exactly 1: several threads may find the slot empty and build at the same time. The test
  // asks only that each gets a usable catalogue.
  EXPECT_GE(calls, 1);
}

class I18nSlotRecordTest : public LogTest {};

TEST_F(I18nSlotRecordTest, FailedBuildIsRecordedAndTriedAgain) {
  const std::string path = open_file("slot.log");
  int calls = 0;
  I18nSlot slot([&calls](std::string_view, std::string& error) -> std::optional<I18n> {
    ++calls;
    error = "broken data";
    return std::nullopt;
  });
  EXPECT_FALSE(slot.current().has_value());
  EXPECT_FALSE(slot.current().has_value());
  // A failure is not remembered, so each call to current runs the builder again, and each failed
  // run writes a record of its own.
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(slot.snapshot().has_value());
  EXPECT_TRUE(received_lines().empty());
  const auto lines = split_lines(TempDir::read(path));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(file_line_rest(lines[0]),
            "[ERROR] tarvelin_lib::quarnel::i18n: Failed to initialize I18n system: broken data");
}

}  // namespace
}  // namespace tarvelin
