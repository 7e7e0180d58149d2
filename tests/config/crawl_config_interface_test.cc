// The configuration family of the C interface, driven the way a host drives it.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "config_test_support.h"
#include "ffi/config.h"
#include "tarvelin_lib.h"

namespace tarvelin::testing {
namespace {

using TextGetter = char* (*)(const ::CrawlConfig*);
using TextSetter = void (*)(::CrawlConfig*, const char*);
using FlagGetter = int (*)(const ::CrawlConfig*);
using FlagSetter = void (*)(::CrawlConfig*, int);

// The byte 0xFF never occurs in valid UTF-8. The readable start tells apart two ways of failing: a
// setter that kept the valid part would read back as "bad", one that cleared the field as absent.
const char kInvalidUtf8[] = "bad\xff";

// Owns a configuration for one test.
class Config {
 public:
  // The handle may be null, because crawl_config_new refuses some texts and nothing is checked
  // here. A test that goes on to use record() needs a URL that is accepted.
  explicit Config(const char* url = "https://example.com/") : config_(crawl_config_new(url)) {}
  // Passing a null handle on is fine: NullRecordIsIgnoredByEveryFunction requires crawl_free to
  // accept it. Pointers read from the configuration, such as the page limit, end with it.
  ~Config() { crawl_free(config_); }
  // A copy would hold the same handle, and both destructors would free it.
  Config(const Config&) = delete;
  Config& operator=(const Config&) = delete;

  ::CrawlConfig* get() const { return config_; }
  // The record behind the opaque handle, for fields the C interface does not read back.
  const tarvelin::CrawlConfig& record() const { return *config_; }

 private:
  ::CrawlConfig* config_;
};

// The empty environment matters here because the process setters write variables that would
// otherwise carry over into later tests of the same run.
class CrawlConfigInterface : public SettingsTest {};

// Each process setting is first moved away from its default and then cleared. A setting that
// survived the clearing and reached the new configuration would show up below, for instance as
// locale "fr" instead of "en" or a rate limit of 9 instead of 50.
TEST_F(CrawlConfigInterface, NewConfigurationAfterClearAllConfigHasEveryDefault) {
  // The setters that report a result are asserted, because a refused value would leave nothing to
  // clear and the test would pass without proving anything.
  ASSERT_TRUE(set_db_path("other.db"));
  ASSERT_TRUE(set_locale("fr"));
  ASSERT_TRUE(set_user_agent("agent"));
  ASSERT_TRUE(set_device_type("mobile"));
  set_concurrent_requests(3);
  set_rate_limit(9);
  set_max_pages(4);
  set_enable_semantic_analysis(1);
  clear_all_config();

  Config config("https://example.com/start");
  // Stops the test on null, since record() dereferences the handle further down.
  ASSERT_NE(config.get(), nullptr);
  const struct {
    TextGetter get;
    const char* expected;
  } texts[] = {
      {crawl_config_get_url, "https://example.com/start"},
      {crawl_config_get_locale, "en"},
      {crawl_config_get_user_agent, "tarvelin v26.11.18"},
      {crawl_config_get_device, "auto"},
      {crawl_config_get_audit_profile, "full"},
      {crawl_config_get_anthropic_model, "claude-haiku-4-5"},
      {crawl_config_get_deepseek_model, "deepseek-flash"},
      {crawl_config_get_openai_model, "gpt-5.6-luna"},
      {crawl_config_get_gemini_model, "gemini-3.5-flash-lite"},
      {crawl_config_get_db_path, "crawl.db"},
  };
  // A getter that returns NULL yields nullopt, which equals no text, so a missing default fails
  // the comparison instead of crashing it.
  for (const auto& text : texts) EXPECT_EQ(take_text(text.get(config.get())), text.expected);

  // Absent means NULL and not an empty text: an empty string would come back from take_text as ""
  // and differ from nullopt.
  for (TextGetter absent :
       {crawl_config_get_log_file, crawl_config_get_html_templates_dir,
        crawl_config_get_semantic_query, crawl_config_get_anthropic_prompt_file,
        crawl_config_get_deepseek_prompt_file, crawl_config_get_openai_prompt_file,
        crawl_config_get_gemini_prompt_file}) {
    EXPECT_EQ(take_text(absent(config.get())), std::nullopt);
  }
  for (FlagGetter flag :
       {crawl_config_get_spa, crawl_config_get_is_sitemap, crawl_config_get_disable_external_links,
        crawl_config_get_ignore_robots, crawl_config_get_use_anthropic,
        crawl_config_get_use_deepseek, crawl_config_get_use_openai, crawl_config_get_use_gemini,
        crawl_config_get_enable_semantic_analysis, crawl_config_get_enable_force_directed_graph,
        crawl_config_get_enable_tree_graph, crawl_config_get_enable_word_cloud}) {
    EXPECT_EQ(flag(config.get()), 0);
  }
  EXPECT_EQ(crawl_config_get_concurrent_requests(config.get()), 20u);
  EXPECT_EQ(crawl_config_get_rate_limit(config.get()), 50u);
  EXPECT_EQ(crawl_config_get_query_limit(config.get()), 10u);
  EXPECT_EQ(crawl_config_get_segment_count(config.get()), 0u);
  // No limit is a null pointer rather than 0, because 0 is a limit that can be stored, as
  // MaxPagesPointerLivesInTheConfiguration shows.
  EXPECT_EQ(crawl_config_get_max_pages(config.get()), nullptr);

  // The fields without any C access keep their defaults too.
  EXPECT_EQ(config.record().model_path, std::nullopt);
  EXPECT_EQ(config.record().crux_api_key, std::nullopt);
  EXPECT_FALSE(config.record().enable_net_guard);
  EXPECT_EQ(config.record().crux_max_urls, std::nullopt);
}

// A refused URL is reported only by the null handle, so a host has to check the result before it
// relies on the configuration.
TEST_F(CrawlConfigInterface, StartUrlThatIsNullOrNotUtf8GivesNoConfiguration) {
  EXPECT_EQ(crawl_config_new(nullptr), nullptr);
  EXPECT_EQ(crawl_config_new(kInvalidUtf8), nullptr);
}

// The calls without a result pass by returning at all. The getters must answer a null record with
// zero or null, so a host cannot tell a null record from a stored 0 by the value alone.
TEST_F(CrawlConfigInterface, NullRecordIsIgnoredByEveryFunction) {
  crawl_free(nullptr);
  free_string(nullptr);
  crawl_config_free_string(nullptr);
  crawl_config_add_segment(nullptr, "a", "b");
  crawl_config_clear_segments(nullptr);
  crawl_config_set_concurrent_requests(nullptr, 1);
  crawl_config_set_query_limit(nullptr, 1);
  crawl_config_set_rate_limit(nullptr, 1);
  // A real value is passed so that the record is the only null argument in the call.
  const std::uint64_t limit = 1;
  crawl_config_set_max_pages(nullptr, &limit);
  // The setters listed for TextFields meet a null record in that suite. This one is not in the
  // list, so it is covered here.
  crawl_config_set_html_templates_dir(nullptr, "/nowhere");
  EXPECT_EQ(crawl_config_get_concurrent_requests(nullptr), 0u);
  EXPECT_EQ(crawl_config_get_query_limit(nullptr), 0u);
  EXPECT_EQ(crawl_config_get_rate_limit(nullptr), 0u);
  EXPECT_EQ(crawl_config_get_segment_count(nullptr), 0u);
  EXPECT_EQ(crawl_config_get_max_pages(nullptr), nullptr);
}

// One row describes a text field to the shared test, so a new field needs a row and no new test
// body. The name becomes the suffix of the test's name and must be unique, made of letters, digits
// and underscores.
struct TextField {
  const char* name;
  TextSetter set;
  TextGetter get;
  bool optional;  // NULL makes an optional field absent and leaves a required one alone
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from SettingsTest.
class TextFields : public SettingsTest, public ::testing::WithParamInterface<TextField> {};

// The steps build on each other within one configuration: each leaves the value that the next one
// must replace or preserve.
TEST_P(TextFields, StoresCopiesAndRefusesNullOrInvalidText) {
  const TextField& field = GetParam();
  Config config;
  field.set(config.get(), "värde 値");
  EXPECT_EQ(take_text(field.get(config.get())), "värde 値");

  // Held across the next set and released by take_text two lines later. If the getter handed out
  // the field's own storage, that later read would find changed or freed memory.
  char* before_change = field.get(config.get());
  field.set(config.get(), "");
  EXPECT_EQ(take_text(field.get(config.get())), "") << "an empty text is stored as it is";
  EXPECT_EQ(take_text(before_change), "värde 値") << "a returned text is the caller's copy";

  // A known text is stored first, so a refused one can be seen to leave it untouched.
  field.set(config.get(), "kept");
  field.set(config.get(), kInvalidUtf8);
  EXPECT_EQ(take_text(field.get(config.get())), "kept");

  // Still "kept" at this point, so the two kinds part here: log_file becomes absent, while locale
  // stays "kept".
  field.set(config.get(), nullptr);
  EXPECT_EQ(take_text(field.get(config.get())),
            field.optional ? std::nullopt : std::optional<std::string>("kept"));

  // The getter returns NULL for a null record, so there is no text to release.
  field.set(nullptr, "ignored");
  EXPECT_EQ(field.get(nullptr), nullptr);
}

// db_path counts as optional although a new configuration starts with "crawl.db": NULL makes it
// absent and does not bring the default back.
INSTANTIATE_TEST_SUITE_P(
    Setters, TextFields,
    ::testing::Values(
        TextField{"locale", crawl_config_set_locale, crawl_config_get_locale, false},
        TextField{"user_agent", crawl_config_set_user_agent, crawl_config_get_user_agent, false},
        TextField{"device", crawl_config_set_device, crawl_config_get_device, false},
        TextField{"audit_profile", crawl_config_set_audit_profile, crawl_config_get_audit_profile,
                  false},
        TextField{"anthropic_model", crawl_config_set_anthropic_model,
                  crawl_config_get_anthropic_model, false},
        TextField{"deepseek_model", crawl_config_set_deepseek_model,
                  crawl_config_get_deepseek_model, false},
        TextField{"openai_model", crawl_config_set_openai_model, crawl_config_get_openai_model,
                  false},
        TextField{"gemini_model", crawl_config_set_gemini_model, crawl_config_get_gemini_model,
                  false},
        TextField{"log_file", crawl_config_set_log_file, crawl_config_get_log_file, true},
        TextField{"db_path", crawl_config_set_db_path, crawl_config_get_db_path, true},
        TextField{"semantic_query", crawl_config_set_semantic_query,
                  crawl_config_get_semantic_query, true},
        TextField{"anthropic_prompt_file", crawl_config_set_anthropic_prompt_file,
                  crawl_config_get_anthropic_prompt_file, true},
        TextField{"deepseek_prompt_file", crawl_config_set_deepseek_prompt_file,
                  crawl_config_get_deepseek_prompt_file, true},
        TextField{"openai_prompt_file", crawl_config_set_openai_prompt_file,
                  crawl_config_get_openai_prompt_file, true},
        TextField{"gemini_prompt_file", crawl_config_set_gemini_prompt_file,
                  crawl_config_get_gemini_prompt_file, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The keys are read through a pointer to the record's member, as the table has no getter to offer.
// Each row must pair a setter with its own member, or the test would look at the wrong key.
struct ApiKeyField {
  const char* name;
  TextSetter set;
  std::optional<std::string> tarvelin::CrawlConfig::*field;
};

class ApiKeyFields : public SettingsTest, public ::testing::WithParamInterface<ApiKeyField> {};

// The setter rules match those of an optional text field: invalid text changes nothing and NULL
// removes the key.
TEST_P(ApiKeyFields, AreWriteOnlyOptionalTexts) {
  const ApiKeyField& key = GetParam();
  Config config;
  key.set(config.get(), "sk-123");
  // The member access in key.field binds tighter than the pointer-to-member operator, so the row's
  // member is picked first and then applied to the record.
  EXPECT_EQ(config.record().*key.field, "sk-123");
  key.set(config.get(), kInvalidUtf8);
  EXPECT_EQ(config.record().*key.field, "sk-123");
  key.set(config.get(), nullptr);
  EXPECT_EQ(config.record().*key.field, std::nullopt);
  key.set(nullptr, "sk-123");
}

INSTANTIATE_TEST_SUITE_P(
    Setters, ApiKeyFields,
    ::testing::Values(ApiKeyField{"anthropic", crawl_config_set_anthropic_api_key,
                                  &tarvelin::CrawlConfig::anthropic_api_key},
                      ApiKeyField{"deepseek", crawl_config_set_deepseek_api_key,
                                  &tarvelin::CrawlConfig::deepseek_api_key},
                      ApiKeyField{"openai", crawl_config_set_openai_api_key,
                                  &tarvelin::CrawlConfig::openai_api_key},
                      ApiKeyField{"gemini", crawl_config_set_gemini_api_key,
                                  &tarvelin::CrawlConfig::gemini_api_key}),
    [](const auto& info) { return std::string(info.param.name); });

struct FlagField {
  const char* name;
  FlagSetter set;
  FlagGetter get;
};

class FlagFields : public SettingsTest, public ::testing::WithParamInterface<FlagField> {};

// The getter must answer exactly 1, so a setter that kept the raw number would fail with -1 and 2.
TEST_P(FlagFields, AnyNonzeroValueSetsTheFlag) {
  const FlagField& flag = GetParam();
  Config config;
  for (int value : {1, -1, 2}) {
    // Back to 0 on each turn; otherwise the 1 left by the turn before would hide a set that did
    // nothing.
    flag.set(config.get(), 0);
    flag.set(config.get(), value);
    EXPECT_EQ(flag.get(config.get()), 1) << value;
  }
  flag.set(config.get(), 0);
  EXPECT_EQ(flag.get(config.get()), 0);
  flag.set(nullptr, 1);
  // A null record reads like a flag that is off.
  EXPECT_EQ(flag.get(nullptr), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Setters, FlagFields,
    ::testing::Values(
        FlagField{"spa", crawl_config_set_spa, crawl_config_get_spa},
        FlagField{"is_sitemap", crawl_config_set_is_sitemap, crawl_config_get_is_sitemap},
        FlagField{"disable_external_links", crawl_config_set_disable_external_links,
                  crawl_config_get_disable_external_links},
        FlagField{"ignore_robots", crawl_config_set_ignore_robots, crawl_config_get_ignore_robots},
        FlagField{"use_anthropic", crawl_config_set_use_anthropic, crawl_config_get_use_anthropic},
        FlagField{"use_deepseek", crawl_config_set_use_deepseek, crawl_config_get_use_deepseek},
        FlagField{"use_openai", crawl_config_set_use_openai, crawl_config_get_use_openai},
        FlagField{"use_gemini", crawl_config_set_use_gemini, crawl_config_get_use_gemini},
        FlagField{"enable_semantic_analysis", crawl_config_set_enable_semantic_analysis,
                  crawl_config_get_enable_semantic_analysis},
        FlagField{"enable_force_directed_graph", crawl_config_set_enable_force_directed_graph,
                  crawl_config_get_enable_force_directed_graph},
        FlagField{"enable_tree_graph", crawl_config_set_enable_tree_graph,
                  crawl_config_get_enable_tree_graph},
        FlagField{"enable_word_cloud", crawl_config_set_enable_word_cloud,
                  crawl_config_get_enable_word_cloud}),
    [](const auto& info) { return std::string(info.param.name); });

// The largest values catch a narrowing on the way in or out: a rate limit cut to 32 bits would
// read 4294967295. The query limit of 0 must stay 0 and not turn back into the default of 10.
TEST_F(CrawlConfigInterface, CountsKeepExtremeValues) {
  Config config;
  crawl_config_set_concurrent_requests(config.get(), std::numeric_limits<std::uint32_t>::max());
  EXPECT_EQ(crawl_config_get_concurrent_requests(config.get()), 4294967295u);
  crawl_config_set_query_limit(config.get(), 0);
  EXPECT_EQ(crawl_config_get_query_limit(config.get()), 0u);
  crawl_config_set_rate_limit(config.get(), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(crawl_config_get_rate_limit(config.get()), 18446744073709551615u);
}

// The getter lends a pointer into the configuration instead of returning a copy, so the caller
// does not free it, unlike the texts.
TEST_F(CrawlConfigInterface, MaxPagesPointerLivesInTheConfiguration) {
  Config config;
  EXPECT_EQ(crawl_config_get_max_pages(config.get()), nullptr);

  const std::uint64_t zero = 0;
  crawl_config_set_max_pages(config.get(), &zero);
  const std::uint64_t* limit = crawl_config_get_max_pages(config.get());
  // Asserted because the next line dereferences the pointer. It also shows that a limit of 0 is
  // present, not absent.
  ASSERT_NE(limit, nullptr);
  EXPECT_EQ(*limit, 0u);
  EXPECT_NE(limit, &zero) << "the setter copies the value";

  const std::uint64_t large = std::numeric_limits<std::uint64_t>::max();
  crawl_config_set_max_pages(config.get(), &large);
  EXPECT_EQ(crawl_config_get_max_pages(config.get()), limit) << "repeated reads share one value";
  // The pointer taken before the second set now shows the new value, so a host that keeps it sees
  // later changes and not a snapshot.
  EXPECT_EQ(*limit, large);

  // NULL removes the limit. The earlier pointer is not read again after this.
  crawl_config_set_max_pages(config.get(), nullptr);
  EXPECT_EQ(crawl_config_get_max_pages(config.get()), nullptr);
}

// Segments follow another rule than the text fields: invalid bytes are replaced and the segment is
// kept, where a text setter would refuse the whole text.
TEST_F(CrawlConfigInterface, SegmentsKeepOrderDuplicatesAndLossyText) {
  Config config;
  crawl_config_add_segment(config.get(), "blog", "^https://example\\.com/blog/");
  crawl_config_add_segment(config.get(), "blog", "/news/");
  // Each invalid byte becomes U+FFFD, the bytes EF BF BD. 0xC3 opens a two-byte sequence, but "("
  // cannot continue one, so only 0xC3 is replaced and "(" survives.
  crawl_config_add_segment(config.get(), "bad\xff", "a\xc3(b");
  EXPECT_EQ(crawl_config_get_segment_count(config.get()), 3u);
  const std::vector<Segment> expected = {
      {"blog", "^https://example\\.com/blog/"},
      {"blog", "/news/"},
      {"bad\xEF\xBF\xBD", "a\xEF\xBF\xBD(b"},
  };
  // The comparison goes element by element, so a changed order or a merged second "blog" would
  // fail.
  EXPECT_EQ(config.record().segments, expected);

  // A segment needs both its name and its pattern. With either one NULL nothing is added, and the
  // count stays at 3.
  crawl_config_add_segment(config.get(), "name", nullptr);
  crawl_config_add_segment(config.get(), nullptr, "pattern");
  EXPECT_EQ(crawl_config_get_segment_count(config.get()), 3u);

  crawl_config_clear_segments(config.get());
  EXPECT_EQ(crawl_config_get_segment_count(config.get()), 0u);
}

}  // namespace
}  // namespace tarvelin::testing
