/*
 * Checks how a warning is built from its key and how it passes to and from JSON. The builder turns
 * a key and named values into a message, an optional link and a severity, and the writer gives
 * these a fixed member order. Reading has two ways to fail: the text reader returns an empty
 * optional, while the nlohmann conversion throws.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "quarnel/issues/warning_output.h"
#include "quarnel/issues/warning_output_json.h"

namespace tarvelin {
namespace {

TEST(MakeWarningTest, FillsTheMessageAndTakesLinkAndSeverityFromTheKey) {
  const WarningOutput issue = make_warning("ai_readiness.llms_txt_missing", {});
  EXPECT_EQ(issue.key, "ai_readiness.llms_txt_missing");
  ASSERT_TRUE(issue.link.has_value());
  // Only the path is checked, so the host may change. Underscores in the key appear as hyphens:
  // llms_txt_missing becomes llms-txt-missing.
  EXPECT_NE(issue.link->find("/ai-readiness-analyzer/llms-txt-missing"), std::string::npos);
  EXPECT_EQ(issue.severity, Severity::kLow);
  // An unknown key would come back as its own message, so a different text shows that this key has
  // one.
  EXPECT_NE(issue.message, "ai_readiness.llms_txt_missing");
}

TEST(MakeWarningTest, NamedValuesFillThePlaceholders) {
  const WarningOutput issue =
      make_warning("log.field_vitals_failed", {{"url", "https://a.example/"}, {"error", "E"}});
  EXPECT_EQ(issue.message, "Could not read field performance data for https://a.example/: E");
  EXPECT_EQ(issue.link, std::nullopt);
  EXPECT_EQ(issue.severity, Severity::kMedium);
}

TEST(MakeWarningTest, SimpleWarningWithoutHelpPageSerializesANullLink) {
  const WarningOutput issue = make_simple_warning("meta.title_too_long");
  EXPECT_EQ(issue.key, "meta.title_too_long");
  EXPECT_EQ(issue.link, std::nullopt);
  EXPECT_EQ(issue.severity, Severity::kMedium);
  // Parsing the text and using at() shows that the link member is present and null, as at() throws
  // when a member is missing.
  const nlohmann::json json = nlohmann::json::parse(warning_to_json_text(issue));
  EXPECT_TRUE(json.at("link").is_null());
  EXPECT_EQ(json.at("key"), "meta.title_too_long");
}

// Without a known message the key itself is shown, so the warning is never blank. The severity is
// still set, here to critical.
TEST(MakeWarningTest, UnknownKeyIsItsOwnMessageWithoutLink) {
  const WarningOutput issue = make_simple_warning("security.not_in_catalogue");
  EXPECT_EQ(issue.message, "security.not_in_catalogue");
  EXPECT_EQ(issue.link, std::nullopt);
  EXPECT_EQ(issue.severity, Severity::kCritical);
}

TEST(WarningOutputJsonTest, MembersInOrderWithNullsForAbsentTexts) {
  const WarningOutput issue{"Title \"x\" too long", "meta.title_too_long", std::nullopt,
                            Severity::kHigh};
  EXPECT_EQ(warning_to_json_text(issue),
            R"({"message":"Title \"x\" too long","key":"meta.title_too_long","link":null,)"
            R"("severity":"high"})");
  const WarningOutput keyless{"TLS check failed", std::nullopt, std::nullopt, Severity::kMedium};
  EXPECT_EQ(warning_to_json_text(keyless),
            R"({"message":"TLS check failed","key":null,"link":null,"severity":"medium"})");

  // The ordered type keeps members as they were inserted, so its dump can match the writer byte
  // for byte. Plain nlohmann::json would sort them by name.
  nlohmann::ordered_json ordered = issue;
  EXPECT_EQ(ordered.dump(), warning_to_json_text(issue));
}

TEST(WarningOutputJsonTest, RoundTripsThroughNlohmannConversions) {
  const WarningOutput issue{"m", "k.x", "https://help.example/k", Severity::kCritical};
  const nlohmann::json json = issue;
  EXPECT_EQ(json.get<WarningOutput>(), issue);
  EXPECT_EQ(warning_from_json_text(warning_to_json_text(issue)), issue);
}

// An empty expected value means that the reader must refuse the text. The name becomes part of the
// test name, so it must be unique and use only letters, digits and underscores.
struct ReadCase {
  const char* name;
  std::string text;
  std::optional<WarningOutput> expected;
};

class ReadWarning : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadWarning, DecodesOrRefuses) {
  EXPECT_EQ(warning_from_json_text(GetParam().text), GetParam().expected);
}

// Absent and null differ for severity: leaving it out gives medium, while null is refused. For key
// and link both mean no value.
INSTANTIATE_TEST_SUITE_P(
    Records, ReadWarning,
    ::testing::Values(
        ReadCase{"null_key_and_link", R"({"message":"m","key":null,"link":null,"severity":"low"})",
                 WarningOutput{"m", std::nullopt, std::nullopt, Severity::kLow}},
        ReadCase{"missing_key_link_and_severity", R"({"message":"m"})",
                 WarningOutput{"m", std::nullopt, std::nullopt, Severity::kMedium}},
        ReadCase{"other_members_ignored",
                 R"({"extra":1,"severity":"critical","key":"a.b","message":"m"})",
                 WarningOutput{"m", "a.b", std::nullopt, Severity::kCritical}},
        ReadCase{"capital_severity", R"({"message":"m","severity":"Critical"})", std::nullopt},
        ReadCase{"unknown_severity", R"({"message":"m","severity":"severe"})", std::nullopt},
        ReadCase{"null_severity", R"({"message":"m","severity":null})", std::nullopt},
        ReadCase{"missing_message", R"({"key":"a.b","severity":"low"})", std::nullopt},
        ReadCase{"message_not_text", R"({"message":3})", std::nullopt},
        ReadCase{"key_not_text", R"({"message":"m","key":7})", std::nullopt},
        ReadCase{"not_an_object", R"(["m"])", std::nullopt},
        ReadCase{"not_json", R"({"message":)", std::nullopt}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST(WarningOutputJsonTest, FromJsonThrowsTheReadersExceptionForABadRecord) {
  // The text is valid JSON and only lacks the message, so the exception comes from the conversion,
  // not from parsing.
  const nlohmann::json bad = nlohmann::json::parse(R"({"severity":"low"})");
  EXPECT_THROW(bad.get<WarningOutput>(), nlohmann::json::exception);
}

}  // namespace
}  // namespace tarvelin
