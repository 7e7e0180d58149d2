#include "quarnel/site_ai_readiness/site_audit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "page_issues.h"
#include "quarnel/site_ai_readiness/ai_crawler_access.h"
#include "quarnel/site_ai_readiness/llms_txt.h"
#include "support/http_server.h"

namespace tarvelin::ai_readiness {
namespace {

using ::testing::ElementsAre;
using testing::Response;

struct RobotsCase {
  const char* name;
  std::string robots_txt;
  std::vector<std::string> keys;
};

class AiCrawlerAccessTest : public ::testing::TestWithParam<RobotsCase> {};

TEST_P(AiCrawlerAccessTest, ReportsTheBlockedCrawlers) {
  EXPECT_EQ(keys_of(check_ai_crawler_access(GetParam().robots_txt)), GetParam().keys);
}

const std::string kSearchBlocked = "ai_readiness.search_bot_blocked";

INSTANTIATE_TEST_SUITE_P(
    Files, AiCrawlerAccessTest,
    ::testing::Values(
        RobotsCase{"Empty", "", {}},
        RobotsCase{
            "AllBlocked", "User-agent: *\nDisallow: /\n", {"ai_readiness.all_ai_crawlers_blocked"}},
        RobotsCase{"OnlyGptBot",
                   "User-agent: GPTBot\nDisallow: /\n",
                   {"ai_readiness.training_bot_blocked"}},
        RobotsCase{"LowerCaseGroupName",
                   "User-agent: gptbot\nDisallow: /\n",
                   {"ai_readiness.training_bot_blocked"}},
        RobotsCase{
            "SearchBots",
            "User-agent: OAI-SearchBot\nUser-agent: Claude-SearchBot\n"
            "User-agent: PerplexityBot\nDisallow: /\n",
            {kSearchBlocked, kSearchBlocked, kSearchBlocked, "ai_readiness.no_retrieval_access"}},
        RobotsCase{"UserActionAndSubPath",
                   "User-agent: ChatGPT-User\nDisallow: /\n\nUser-agent: CCBot\nDisallow: /x\n",
                   {"ai_readiness.user_action_bot_blocked"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AiCrawlerAccessTest, NamesTheCrawlerAndItsVendor) {
  const auto findings = check_ai_crawler_access("User-agent: GPTBot\nDisallow: /\n");
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].message,
            "robots.txt blocks GPTBot (OpenAI), a model-training crawler. This costs no traffic "
            "and is often deliberate");
  EXPECT_EQ(findings[0].severity, Severity::kLow);
  const auto all = check_ai_crawler_access("User-agent: *\nDisallow: /\n");
  EXPECT_THAT(all[0].message, ::testing::HasSubstr("blocks all 13 known AI crawlers"));
}

struct LlmsCase {
  const char* name;
  std::optional<std::string> text;
  std::vector<std::string> keys;
};

class LlmsTxtTest : public ::testing::TestWithParam<LlmsCase> {};

TEST_P(LlmsTxtTest, ReportsWhatTheFileLacks) {
  EXPECT_EQ(keys_of(check_llms_txt(GetParam().text)), GetParam().keys);
}

INSTANTIATE_TEST_SUITE_P(
    Files, LlmsTxtTest,
    ::testing::Values(
        LlmsCase{"Missing", std::nullopt, {"ai_readiness.llms_txt_missing"}},
        LlmsCase{"BlankLines", "\n  \r\n\t\n", {"ai_readiness.llms_txt_empty"}},
        LlmsCase{"OneRelativeLink",
                 "# Site\r\n> What it is\n\n## Docs\n- [Guide](/guide.md)\n"
                 "- [API](https://x.example/api \"The API\")\n- [FAQ](faq.md)\n",
                 {"ai_readiness.llms_txt_unresolvable_links"}},
        LlmsCase{"NoTitleNoSummaryNoLinks",
                 "#Title\n>\n>   \n## Section\ntext\n",
                 {"ai_readiness.llms_txt_no_title", "ai_readiness.llms_txt_no_summary",
                  "ai_readiness.llms_txt_no_links"}},
        LlmsCase{"SummaryBeforeTitleAndProtocolRelative",
                 "> Summary first\n# Title\n[a](//cdn.example/x) [b](mailto:a@b.example)\n",
                 {"ai_readiness.llms_txt_unresolvable_links"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LlmsTxtTest, KeepsTheFirstTitleSummaryAndEveryLinkTarget) {
  const LlmsTxt parsed = parse_llms_txt(
      "  # First \n# Second\n## Not a title\n> Sum [x](/a) [y](b \"t\")\n> Later\n[z](/c)");
  EXPECT_EQ(parsed.title, "First");
  EXPECT_EQ(parsed.summary, "Sum [x](/a) [y](b \"t\")");
  EXPECT_THAT(parsed.links, ElementsAre("/a", "b", "/c"));
  const auto count = check_llms_txt(std::string("# T\n> S\n[a](x) [b](y:z) [c](/ok)"));
  ASSERT_EQ(count.size(), 1u);
  EXPECT_EQ(count[0].message,
            "/llms.txt has 2 link(s) that are neither absolute nor root-relative, so they cannot "
            "be resolved");
}

TEST(SiteAuditTest, RobotsFindingsComeBeforeLlmsFindings) {
  EXPECT_THAT(keys_of(audit_site_ai_readiness("User-agent: CCBot\nDisallow: /", std::nullopt)),
              ElementsAre("ai_readiness.training_bot_blocked", "ai_readiness.llms_txt_missing"));
  EXPECT_THAT(keys_of(audit_site_ai_readiness(std::nullopt, std::nullopt)),
              ElementsAre("ai_readiness.llms_txt_missing"));
}

class FetchSiteFileTest : public ::testing::Test {
 protected:
  std::optional<std::string> fetch(std::string_view path) {
    auto client = http::HttpClientBuilder().build();
    EXPECT_TRUE(client);
    return fetch_site_file(*client, *base::Url::parse(site_.url("/deep/page?q=1#f")), path);
  }

  testing::TestHttpServer site_;
};

TEST_F(FetchSiteFileTest, ReadsFromTheRootOfTheHost) {
  site_.route("GET", "/llms.txt", Response(200, "# T", {{"Content-Type", "text/plain"}}));
  EXPECT_EQ(fetch("/llms.txt"), "# T");
  site_.route("GET", "/moved", Response::redirect("/llms.txt", 301));
  EXPECT_EQ(fetch("/moved"), "# T");
}

TEST_F(FetchSiteFileTest, FailuresGiveNothing) {
  site_.route("GET", "/robots.txt", Response(404, "User-agent: *\nDisallow: /"));
  EXPECT_EQ(fetch("/robots.txt"), std::nullopt);
  site_.route("GET", "/gone", Response::close_connection());
  EXPECT_EQ(fetch("/gone"), std::nullopt);
}

TEST_F(FetchSiteFileTest, DecodesByTheDeclaredCharset) {
  site_.route("GET", "/llms.txt",
              Response(200, "# Caf\xe9", {{"Content-Type", "text/plain; charset=iso-8859-1"}}));
  EXPECT_EQ(fetch("/llms.txt"), "# Caf\xc3\xa9");
}

TEST_F(FetchSiteFileTest, LargeFilesAreCutOnACharacterBoundary) {
  site_.route("GET", "/robots.txt", Response(200, std::string(600'000, 'a')));
  EXPECT_EQ(fetch("/robots.txt")->size(), kSiteFileTextLimit);
  // A two-byte character at offset 524,287 would end past the limit, so the text stops before.
  site_.route("GET", "/llms.txt",
              Response(200, std::string(kSiteFileTextLimit - 1, 'a') + "\xc3\xa9" +
                                std::string(4'000'000, 'b')));
  const auto cut = fetch("/llms.txt");
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->size(), kSiteFileTextLimit - 1);
}

}  // namespace
}  // namespace tarvelin::ai_readiness
