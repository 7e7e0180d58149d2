/*
 * Tests the site-wide audit from its parts up to the fetch. robots.txt text goes to
 * check_ai_crawler_access and llms.txt text to parse_llms_txt and check_llms_txt;
 * audit_site_ai_readiness then joins both from two SiteFileFetch values. Such a value is a text,
 * an empty optional for a file the site does not have, or an HttpError when no complete answer
 * came. The last group drives fetch_site_file against a local HTTP server to show which reply
 * leads to which of the three.
 */
#include "quarnel/site_ai_readiness/site_audit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "page_issues.h"
#include "quarnel/site_ai_readiness/ai_crawler_access.h"
#include "quarnel/site_ai_readiness/llms_txt.h"
#include "support/http_server.h"
#include "support/tls_server.h"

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

// This key is given once for each blocked search crawler, so it can repeat in a list.
const std::string kSearchBlocked = "ai_readiness.search_bot_blocked";

// A wildcard block gives one summary finding instead of one per crawler. Crawler names match
// without regard to case. Three user-agent lines over one rule block all three search bots, which
// adds no_retrieval_access after their own findings. CCBot is not reported for "Disallow: /x",
// because the rest of the site stays open to it.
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
  // The count is part of the expected text, so a change to the list of known crawlers has to be
  // followed here.
  const auto all = check_ai_crawler_access("User-agent: *\nDisallow: /\n");
  EXPECT_THAT(all[0].message, ::testing::HasSubstr("blocks all 13 known AI crawlers"));
}

struct LlmsCase {
  const char* name;
  // No value means that the site has no such file, which is reported as missing; a text of nothing
  // but blank lines is reported as empty instead.
  std::optional<std::string> text;
  std::vector<std::string> keys;
};

class LlmsTxtTest : public ::testing::TestWithParam<LlmsCase> {};

TEST_P(LlmsTxtTest, ReportsWhatTheFileLacks) {
  EXPECT_EQ(keys_of(check_llms_txt(GetParam().text)), GetParam().keys);
}

// "/guide.md" and the https address can be resolved, "faq.md" cannot. "#Title" without a blank is
// no title, a second-level heading is none either, and quote lines without text give no summary.
// The summary may stand before the title. Line ends may be CRLF or LF.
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

// Blanks around the title are trimmed, and a second title or quote line does not replace the
// first. The summary keeps its link markup, while its links are collected too. For "y" the target
// is "b", without the quoted title after it.
TEST(LlmsTxtTest, KeepsTheFirstTitleSummaryAndEveryLinkTarget) {
  const LlmsTxt parsed = parse_llms_txt(
      "  # First \n# Second\n## Not a title\n> Sum [x](/a) [y](b \"t\")\n> Later\n[z](/c)");
  EXPECT_EQ(parsed.title, "First");
  EXPECT_EQ(parsed.summary, "Sum [x](/a) [y](b \"t\")");
  EXPECT_THAT(parsed.links, ElementsAre("/a", "b", "/c"));
  // "x" and "y:z" are the two that cannot be resolved; "/ok" is root-relative. Several bad links
  // still make a single finding with their number.
  const auto count = check_llms_txt(std::string("# T\n> S\n[a](x) [b](y:z) [c](/ok)"));
  ASSERT_EQ(count.size(), 1u);
  EXPECT_EQ(count[0].message,
            "/llms.txt has 2 link(s) that are neither absolute nor root-relative, so they cannot "
            "be resolved");
}

// An empty optional is a successful fetch: the site answered and has no such file. A failed one
// holds an HttpError, as unanswered returns.
const SiteFileFetch kAbsent = std::optional<std::string>();

SiteFileFetch text(std::string file) { return std::optional<std::string>(std::move(file)); }

SiteFileFetch unanswered() {
  return http::HttpError(http::HttpError::Kind::kRequest, "Couldn't connect to server");
}

// A missing robots.txt gives no finding, a missing llms.txt gives one.
TEST(SiteAuditTest, RobotsFindingsComeBeforeLlmsFindings) {
  EXPECT_THAT(keys_of(audit_site_ai_readiness(text("User-agent: CCBot\nDisallow: /"), kAbsent)),
              ElementsAre("ai_readiness.training_bot_blocked", "ai_readiness.llms_txt_missing"));
  EXPECT_THAT(keys_of(audit_site_ai_readiness(kAbsent, kAbsent)),
              ElementsAre("ai_readiness.llms_txt_missing"));
}

// A file that got no answer may exist: it is neither checked as empty nor reported missing.
TEST(SiteAuditTest, AFileThatGotNoAnswerIsNotChecked) {
  EXPECT_THAT(keys_of(audit_site_ai_readiness(unanswered(), unanswered())), ElementsAre());
  EXPECT_THAT(
      keys_of(audit_site_ai_readiness(text("User-agent: CCBot\nDisallow: /"), unanswered())),
      ElementsAre("ai_readiness.training_bot_blocked"));
  // One file without an answer does not keep the other from being checked.
  EXPECT_THAT(keys_of(audit_site_ai_readiness(unanswered(), text("# T\n> S\n[a](x)"))),
              ElementsAre("ai_readiness.llms_txt_unresolvable_links"));
}

class FetchSiteFileTest : public ::testing::Test {
 protected:
  // The start URL has a path, a query and a fragment to show that only its scheme, host and port
  // carry over to the request.
  SiteFileFetch fetch(std::string_view path) {
    return fetch_from(site_.url("/deep/page?q=1#f"), path);
  }

  static SiteFileFetch fetch_from(const std::string& url, std::string_view path) {
    auto client = http::HttpClientBuilder().build();
    EXPECT_TRUE(client);
    return fetch_site_file(*client, *base::Url::parse(url), path);
  }

  // The text fetched, "<absent>", "<no answer>" or "<body broke off>".
  std::string outcome(std::string_view path) { return outcome_of(fetch(path)); }

  // The error is read only once the success branch has returned. The markers share one string type
  // with the fetched text, so no route may serve a body that equals one of them.
  static std::string outcome_of(const SiteFileFetch& fetched) {
    if (fetched) return fetched->value_or("<absent>");
    return fetched.error().kind() == http::HttpError::Kind::kBody ? "<body broke off>"
                                                                  : "<no answer>";
  }

  testing::TestHttpServer site_;
};

TEST_F(FetchSiteFileTest, ReadsFromTheRootOfTheHost) {
  site_.route("GET", "/llms.txt", Response(200, "# T", {{"Content-Type", "text/plain"}}));
  EXPECT_EQ(outcome("/llms.txt"), "# T");
  // The redirect is followed, and the text of its target is returned for the path first asked for.
  site_.route("GET", "/moved", Response::redirect("/llms.txt", 301));
  EXPECT_EQ(outcome("/moved"), "# T");
}

// The site answered without the file: absent. No answer came, or the body broke off: the
// client's error, for the caller to tell apart from a missing file.
TEST_F(FetchSiteFileTest, AnAnswerWithoutTheFileIsAbsentNoAnswerIsAnError) {
  // The 404 has rules in its body that would block all crawlers, so using the body of an error
  // page would show up here.
  site_.route("GET", "/robots.txt", Response(404, "User-agent: *\nDisallow: /"));
  site_.route("GET", "/error", Response(500, "oops"));
  // A redirect to itself leads to no file, but the site did answer, so the outcome is absent and
  // not an error.
  site_.route("GET", "/loop", Response::redirect("/loop", 302));
  site_.route("GET", "/gone", Response::close_connection());
  // The header promises 100 bytes and 10 arrive. The part received must not be passed on as if it
  // were the whole file.
  site_.route("GET", "/short",
              Response::raw("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nUser-agent"));
  EXPECT_EQ(outcome("/robots.txt"), "<absent>");
  EXPECT_EQ(outcome("/error"), "<absent>");
  EXPECT_EQ(outcome("/loop"), "<absent>");
  EXPECT_EQ(outcome("/gone"), "<no answer>");
  EXPECT_EQ(outcome("/short"), "<body broke off>");
  // Nothing listens on this port, so the connection itself fails. The URL ends in a slash, which
  // is why the expected message is built by adding "llms.txt" without one.
  const std::string nobody = "http://127.0.0.1:" + std::to_string(testing::closed_port()) + "/";
  const SiteFileFetch refused = fetch_from(nobody, "/llms.txt");
  EXPECT_EQ(outcome_of(refused), "<no answer>");
  EXPECT_THAT(refused.error().message(), ::testing::HasSubstr(nobody + "llms.txt"));
}

// The byte E9 is an e with acute accent in ISO-8859-1 and becomes the two bytes C3 A9, so callers
// get UTF-8 whatever charset was declared.
TEST_F(FetchSiteFileTest, DecodesByTheDeclaredCharset) {
  site_.route("GET", "/llms.txt",
              Response(200, "# Caf\xe9", {{"Content-Type", "text/plain; charset=iso-8859-1"}}));
  EXPECT_EQ(outcome("/llms.txt"), "# Caf\xc3\xa9");
}

TEST_F(FetchSiteFileTest, LargeFilesAreCutOnACharacterBoundary) {
  // The file is longer than the limit and consists of one-byte characters, so the cut falls
  // exactly on the limit.
  site_.route("GET", "/robots.txt", Response(200, std::string(600'000, 'a')));
  EXPECT_EQ(outcome("/robots.txt").size(), kSiteFileTextLimit);
  // A two-byte character at offset 524,287 would end past the limit, so the text stops before.
  site_.route("GET", "/llms.txt",
              Response(200, std::string(kSiteFileTextLimit - 1, 'a') + "\xc3\xa9" +
                                std::string(4'000'000, 'b')));
  EXPECT_EQ(outcome("/llms.txt").size(), kSiteFileTextLimit - 1);
}

}  // namespace
}  // namespace tarvelin::ai_readiness
