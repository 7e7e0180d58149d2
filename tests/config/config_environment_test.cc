// How a new configuration takes its defaults from the process settings in the environment.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config_test_support.h"
#include "crawl_logic/config_setup.h"
#include "ffi/config.h"
#include "quarnel/output/template_dir.h"
#include "support/log_lines.h"
#include "support/temp_dir.h"
#include "tarvelin_lib.h"

namespace tarvelin::testing {
namespace {

// Environment defaults with the host callback listening.
class ConfigEnvironment : public SettingsTest {
 protected:
  // Collects what the library reports to the host. Tests compare lines() as a whole, so an extra
  // message fails them as surely as an absent one.
  LogLines host_{&set_logging_callback};
};

// One text for a numeric variable and the number it should give. The name becomes part of the
// test's name, so it must be unique and hold only letters, digits and underscores.
struct NumberCase {
  const char* name;
  const char* value;
  std::optional<std::uint64_t> parsed;  // nullopt: the default stays
};

class StrictNumbers : public ConfigEnvironment, public ::testing::WithParamInterface<NumberCase> {};

// Gives both variables the same text. "+8" must yield a rate of 8 and a limit of 8; "8 " is
// refused, so the rate stays at 50 and there is no limit.
TEST_P(StrictNumbers, DecideRateLimitAndPageLimit) {
  const NumberCase& c = GetParam();
  set_env("RATE_LIMIT", c.value);
  set_env("MAX_PAGES", c.value);
  ::CrawlConfig* config = crawl_config_new("https://example.com/");
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(crawl_config_get_rate_limit(config), c.parsed.value_or(50));
  const std::uint64_t* limit = crawl_config_get_max_pages(config);
  // A null pointer means that no limit is set, which differs from a limit of zero: "0" must give a
  // pointer to 0. The value is read before crawl_free releases the configuration.
  EXPECT_EQ(limit ? std::optional<std::uint64_t>(*limit) : std::nullopt, c.parsed);
  crawl_free(config);
}

// The accepted range ends at 18446744073709551615, the largest 64-bit value; one more is refused,
// neither wrapped nor capped. Apart from a leading plus, only ASCII digits pass, so blanks, signs
// without digits, prefixes, exponents and separators leave the defaults in place.
INSTANTIATE_TEST_SUITE_P(
    Values, StrictNumbers,
    ::testing::Values(
        NumberCase{"plus", "+8", 8}, NumberCase{"leading_zeros", "0008", 8},
        NumberCase{"zero", "0", 0}, NumberCase{"largest", "18446744073709551615", UINT64_MAX},
        NumberCase{"above_largest", "18446744073709551616", std::nullopt},
        NumberCase{"trailing_blank", "8 ", std::nullopt},
        NumberCase{"leading_blank", " 8", std::nullopt}, NumberCase{"minus", "-8", std::nullopt},
        NumberCase{"empty", "", std::nullopt}, NumberCase{"sign_alone", "+", std::nullopt},
        NumberCase{"hexadecimal", "0x8", std::nullopt}, NumberCase{"exponent", "1e3", std::nullopt},
        NumberCase{"grouping", "1,000", std::nullopt},
        NumberCase{"arabic_indic_digit", "\xd9\xa3", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// 4294967301 is 2^32 + 5. The field keeps the whole value, while the getter's 32-bit result drops
// the upper half and gives 5.
TEST_F(ConfigEnvironment, ConcurrentRequestsKeepsSixtyFourBitsAndShowsTheLowThirtyTwo) {
  set_env("CONCURRENT_REQUESTS", "4294967301");
  ::CrawlConfig* config = crawl_config_new("https://example.com/");
  EXPECT_EQ(config->concurrent_requests, 4294967301u);
  EXPECT_EQ(crawl_config_get_concurrent_requests(config), 5u);
  crawl_free(config);
}

TEST_F(ConfigEnvironment, SemanticAnalysisNeedsExactlyLowerCaseTrue) {
  for (const auto& [value, expected] : std::vector<std::pair<std::string, int>>{
           {"true", 1}, {"TRUE", 0}, {"True", 0}, {"1", 0}, {"true ", 0}, {"", 0}}) {
    set_env("ENABLE_SEMANTIC_ANALYSIS", value);
    ::CrawlConfig* config = crawl_config_new("https://example.com/");
    EXPECT_EQ(crawl_config_get_enable_semantic_analysis(config), expected) << value;
    crawl_free(config);
  }
}

// An empty text replaces the default and surrounding blanks are kept. Only LOCALE, with a byte
// that UTF-8 does not allow, falls back to its default, "en".
TEST_F(ConfigEnvironment, TextsAreTakenAsTheyAreUnlessNotUtf8) {
  set_env("DB_PATH", "");
  set_env("LOG_FILE", " /tmp/run.log ");
  set_env("DEVICE_TYPE", "mobile");
  set_env("USER_AGENT", "bot/2 (ünï)");
  set_env("LOCALE", "bad\xff");
  ::CrawlConfig* config = crawl_config_new("https://example.com/");
  EXPECT_EQ(take_text(crawl_config_get_db_path(config)), "");
  EXPECT_EQ(take_text(crawl_config_get_log_file(config)), " /tmp/run.log ");
  EXPECT_EQ(take_text(crawl_config_get_device(config)), "mobile");
  EXPECT_EQ(take_text(crawl_config_get_user_agent(config)), "bot/2 (ünï)");
  EXPECT_EQ(take_text(crawl_config_get_locale(config)), "en");
  crawl_free(config);
}

// A configuration takes its values when it is created. The first one therefore keeps "en" and no
// limit after the process settings change, and the second starts with "de" and 12.
TEST_F(ConfigEnvironment, SettingsChangeOnlyConfigurationsCreatedAfterwards) {
  ::CrawlConfig* before = crawl_config_new("https://example.com/");
  ASSERT_TRUE(set_locale("de"));
  set_max_pages(12);
  ::CrawlConfig* after = crawl_config_new("https://example.com/");
  EXPECT_EQ(take_text(crawl_config_get_locale(before)), "en");
  EXPECT_EQ(crawl_config_get_max_pages(before), nullptr);
  EXPECT_EQ(take_text(crawl_config_get_locale(after)), "de");
  ASSERT_NE(crawl_config_get_max_pages(after), nullptr);
  EXPECT_EQ(*crawl_config_get_max_pages(after), 12u);
  crawl_free(before);
  crawl_free(after);
}

TEST_F(ConfigEnvironment, MissingTemplateFolderIsReportedAndStillStored) {
  const std::string missing = "/nonexistent/tarvelin-templates";
  set_env("HTML_TEMPLATES_DIR", missing);
  ::CrawlConfig* config = crawl_config_new("https://example.com/");
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(take_text(crawl_config_get_html_templates_dir(config)), missing);
  // The folder is stored in spite of the report, and exactly one line reaches the host.
  EXPECT_EQ(host_.lines(),
            std::vector<std::string>{"HTML template directory " + missing + " does not exist"});
  crawl_free(config);
}

TEST_F(ConfigEnvironment, RefusedStartUrlReadsNothingAndReportsNothing) {
  // Serves as a probe: had the environment been read, this folder would have caused a report, so
  // silence shows that the start URL was refused first.
  set_env("HTML_TEMPLATES_DIR", "/nonexistent/tarvelin-templates");
  EXPECT_EQ(crawl_config_new(nullptr), nullptr);
  EXPECT_EQ(crawl_config_new("\xc3"), nullptr);
  EXPECT_TRUE(host_.lines().empty());
}

TEST_F(ConfigEnvironment, ConfigurationSetterStoresFolderAndReportsRefusal) {
  TempDir folder;
  ::CrawlConfig* config = crawl_config_new("https://example.com/");
  // A regular file exists but is no folder, which leads to a different message from that for a
  // missing path.
  const std::string file = folder.write("notes.txt", "x").string();
  crawl_config_set_html_templates_dir(config, file.c_str());
  EXPECT_EQ(take_text(crawl_config_get_html_templates_dir(config)), file);
  EXPECT_EQ(host_.lines(),
            std::vector<std::string>{"HTML template path " + file + " is not a directory"});

  // Drops the report above, so the final check for silence covers just the three calls that
  // follow.
  host_.clear();
  crawl_config_set_html_templates_dir(config, "   ");
  EXPECT_EQ(take_text(crawl_config_get_html_templates_dir(config)), "   ");
  // Text that is not UTF-8 leaves the stored value alone, so the three blanks remain. Null, in
  // contrast, clears it.
  crawl_config_set_html_templates_dir(config, "bad\xff");
  EXPECT_EQ(take_text(crawl_config_get_html_templates_dir(config)), "   ");
  crawl_config_set_html_templates_dir(config, nullptr);
  EXPECT_EQ(take_text(crawl_config_get_html_templates_dir(config)), std::nullopt);
  EXPECT_TRUE(host_.lines().empty());
  crawl_free(config);
}

// The installed folder is process state of the core, so these run the core operations.
class TemplateFolderFromEnvironment : public SettingsTest {
 protected:
  // Uninstalls the folder before the base class cleans up; otherwise it would stay in force for
  // later tests in the same process.
  void TearDown() override {
    (void)configure_template_dir(std::nullopt);
    SettingsTest::TearDown();
  }
};

TEST_F(TemplateFolderFromEnvironment, AbsentVariableClearsTheInstalledFolder) {
  TempDir folder;
  folder.write("page.html", "<p>{{ url }}</p>");
  // A folder has to be installed first, or the test could not tell clearing from doing nothing. An
  // empty result means that the folder was accepted.
  ASSERT_EQ(configure_template_dir(folder.path().string()), std::nullopt);
  ASSERT_EQ(current_template_dir(), folder.path().string());

  CrawlConfig config = CrawlConfig::with_url("https://example.com/");
  apply_environment_defaults(config);
  EXPECT_EQ(current_template_dir(), std::nullopt);
}

TEST_F(TemplateFolderFromEnvironment, VariableInstallsItsTrimmedFolder) {
  TempDir folder;
  folder.write("index_file.html", "");
  // Built by appending: GCC 12 warns (-Wrestrict, wrongly) on " " + std::string.
  const std::string padded = std::string(" ").append(folder.path().string()).append("\t");
  set_env("HTML_TEMPLATES_DIR", padded);
  CrawlConfig config = CrawlConfig::with_url("https://example.com/");
  apply_environment_defaults(config);
  // The configuration keeps the text with its leading blank and trailing tab; only the installed
  // folder is trimmed.
  EXPECT_EQ(config.html_templates_dir, padded);
  EXPECT_EQ(current_template_dir(), folder.path().string());
}

}  // namespace
}  // namespace tarvelin::testing
