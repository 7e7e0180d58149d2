/*
 * Tests how much of a page exists without JavaScript. render_gap_stats counts text, headings,
 * links and JSON-LD scripts; check_client_rendering judges a single page for signs of an empty
 * shell; render_gap_check compares the raw page with the rendered one. The last test runs
 * ai_readiness_page_checks, where a client-rendering issue keeps the entity and answerability
 * issues out.
 */
#include "quarnel/ai_readiness/render_gap.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "page_issues.h"
#include "quarnel/analyzers/ai_readiness_analyzer.h"

namespace tarvelin::ai_readiness {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::string repeat(char c, std::size_t n) { return std::string(n, c); }

// The anchors are empty, so links raise the link count and leave the character count alone.
std::string links(int n) {
  std::string html;
  for (int i = 0; i < n; ++i) html += "<a href=/x" + std::to_string(i) + "></a>";
  return html;
}

// The scripts have a src and no content, because script text in the body would count as page text.
std::string scripts(int n) {
  std::string html;
  for (int i = 0; i < n; ++i) html += "<script src=/s" + std::to_string(i) + ".js></script>";
  return html;
}

TEST(RenderStatsTest, CountsFoldedBodyTextAndTheElements) {
  const auto doc = parse(
      "<html><head><script type=\"application/ld+json\">{}</script></head><body>"
      "  <h1>Tést</h1>\n\n  <p>a   b</p><script>x=1</script><style>p{}</style>"
      "<h4>no</h4><a href=/>l</a><a>none</a></body></html>");
  const RenderStats stats = render_gap_stats(doc);
  // "Tést a bx=1p{}nolnone": script and style text count, "é" counts once.
  EXPECT_EQ(stats.text_chars, 21u);
  // The h4 and the anchor without href are left out of the counts, while the JSON-LD script is
  // found although it stands in the head.
  EXPECT_EQ(stats.headings, 1u);
  EXPECT_EQ(stats.links, 1u);
  EXPECT_EQ(stats.json_ld_scripts, 1u);
}

// A frameset takes the place of the body, so there is no element to read text from. The count must
// then be 0, and the title's "t" must not slip in.
TEST(RenderStatsTest, AFramesetDocumentHasNoBodyText) {
  const auto doc = parse("<html><head><title>t</title></head><frameset></frameset></html>");
  EXPECT_EQ(render_gap_stats(doc).text_chars, 0u);
}

struct ClientCase {
  const char* name;
  std::string body;
  std::vector<std::string> keys;
  // The character count as the message prints it. It is compared only when an issue comes back, so
  // cases that expect none leave it empty.
  std::string chars;
};

class ClientRenderingTest : public ::testing::TestWithParam<ClientCase> {};

TEST_P(ClientRenderingTest, GivesTheExpectedIssue) {
  const ClientCase& c = GetParam();
  const auto issues =
      check_client_rendering(PageFacts(parse("<html><body>" + c.body + "</body></html>")));
  EXPECT_EQ(keys_of(issues), c.keys);
  // An issue that is wrongly missing has already failed the key comparison above; the guard only
  // keeps issues[0] from being read on an empty list.
  if (!issues.empty()) {
    EXPECT_THAT(issues[0].message, ::testing::HasSubstr("(" + c.chars + " characters of text"));
    EXPECT_EQ(issues[0].severity, Severity::kHigh);
  }
}

// A mount element and a script, with no text, link or heading: enough for the shell issue by
// itself, so each case can add the one thing that stops it.
const std::string kShell = "<div id=root></div><script src=/app.js></script>";

// The shell issue needs a mount element and a script, fewer than 200 characters, fewer than two
// links and no heading; 199 characters with one link still fire. The second issue needs no mount
// element but three scripts, fewer than 50 characters and fewer than two links. In the last case,
// 10 characters and three scripts meet both sets of conditions, and only the shell issue is
// reported.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, ClientRenderingTest,
    ::testing::Values(ClientCase{"Shell199",
                                 kShell + "<p>" + repeat('a', 199) + "</p>" + links(1),
                                 {"ai_readiness.app_shell_only"},
                                 "199"},
                      ClientCase{"Shell200", kShell + "<p>" + repeat('a', 200) + "</p>", {}, ""},
                      ClientCase{"ShellTwoLinks", kShell + links(2), {}, ""},
                      ClientCase{"ShellWithHeading", kShell + "<h3>x</h3>", {}, ""},
                      ClientCase{"ScriptTextCounts",
                                 "<div id=app></div><script>" + repeat('v', 200) + "</script>",
                                 {},
                                 ""},
                      ClientCase{"MountWithoutScript", "<div data-reactroot></div>", {}, ""},
                      ClientCase{"AstroIsland",
                                 "<astro-island></astro-island><script></script>",
                                 {"ai_readiness.app_shell_only"},
                                 "0"},
                      ClientCase{"Scripts3Chars49",
                                 scripts(3) + repeat('b', 49) + links(1),
                                 {"ai_readiness.probable_client_rendering"},
                                 "49"},
                      ClientCase{"Scripts2", scripts(2) + repeat('b', 49) + links(1), {}, ""},
                      ClientCase{"Chars50", scripts(3) + repeat('b', 50) + links(1), {}, ""},
                      ClientCase{"Links2", scripts(3) + repeat('b', 49) + links(2), {}, ""},
                      ClientCase{"BothTestsFirstWins",
                                 "<div id=__next></div>" + scripts(3) + "0123456789",
                                 {"ai_readiness.app_shell_only"},
                                 "10"}),
    [](const auto& info) { return std::string(info.param.name); });

struct GapCase {
  const char* name;
  std::string raw;
  std::string rendered;
  std::vector<std::string> keys;
};

class RenderGapTest : public ::testing::TestWithParam<GapCase> {};

// The raw page goes first. Swapped arguments would turn additions into losses, and losses report
// nothing, as RawLonger shows.
TEST_P(RenderGapTest, ReportsWhatOnlyRenderingAdds) {
  const GapCase& c = GetParam();
  EXPECT_EQ(keys_of(render_gap_check(parse(c.raw), parse(c.rendered))), c.keys);
}

std::string body(const std::string& inner) { return "<html><body>" + inner + "</body></html>"; }
// In a body the two braces also count as two characters of text.
const std::string kJsonLd = "<script type=\"application/ld+json\">{}</script>";

// The share is what rendering added, divided by the rendered total, and it is rounded before it is
// compared with 50. 100 of 200 is 50%; 100 of 201 is 49.75%, which rounds to 50 and fires; 100 of
// 203 is 49.26%, which rounds to 49 and does not. HeadingsHalf has one new heading out of two,
// with the same two letters of text on both sides.
INSTANTIATE_TEST_SUITE_P(
    Shares, RenderGapTest,
    ::testing::Values(
        GapCase{"Text100Of200",
                body(repeat('a', 100)),
                body(repeat('a', 200)),
                {"ai_readiness.text_requires_javascript"}},
        GapCase{"Text101Of201RoundsTo50",
                body(repeat('a', 101)),
                body(repeat('a', 201)),
                {"ai_readiness.text_requires_javascript"}},
        GapCase{"Text103Of203Is49", body(repeat('a', 103)), body(repeat('a', 203)), {}},
        GapCase{"RawLonger", body(repeat('a', 300)), body(repeat('a', 10)), {}},
        GapCase{
            "AllFour",
            body(""),
            body(kJsonLd + "<h1>T</h1><h2>U</h2>" + links(2) + repeat('a', 20)),
            {"ai_readiness.text_requires_javascript", "ai_readiness.headings_require_javascript",
             "ai_readiness.links_require_javascript", "ai_readiness.json_ld_requires_javascript"}},
        GapCase{
            "JsonLdFewerAfterRendering", body(kJsonLd + kJsonLd + "x"), body(kJsonLd + "x"), {}},
        GapCase{"HeadingsHalf",
                body("<h1>a</h1><p>b</p>"),
                body("<h1>a</h1><h2>b</h2>"),
                {"ai_readiness.headings_require_javascript"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The message carries the rounded figure: 100 added characters of 201 read as 50%.
TEST(RenderGapTest, ThePercentIsInTheMessage) {
  const auto issues =
      render_gap_check(parse(body(repeat('a', 101))), parse(body(repeat('a', 201))));
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].message, "50% of this page's text appears only after JavaScript runs");
}

// The same bare BlogPosting stands in both article pages. Without the shell it draws five entity
// issues; inside the shell these are held back and only the shell issue remains. The plain page
// declares no type and is too short for the answerability checks, so it gets none.
TEST(AiReadinessPageChecksTest, AClientRenderedPageGetsNoEntityOrAnswerabilityIssues) {
  const std::string article =
      "<script type=\"application/ld+json\">{\"@type\":\"BlogPosting\"}</script>";
  EXPECT_THAT(keys_of(ai_readiness_page_checks(PageFacts(parse(body(kShell + article))))),
              ElementsAre("ai_readiness.app_shell_only"));
  EXPECT_THAT(
      keys_of(ai_readiness_page_checks(PageFacts(parse(body("<h1>Post</h1>" + article))))),
      ElementsAre("ai_readiness.no_same_as", "ai_readiness.article_without_author",
                  "ai_readiness.article_without_publisher", "ai_readiness.article_without_date",
                  "ai_readiness.article_without_modified_date"));
  EXPECT_THAT(keys_of(ai_readiness_page_checks(PageFacts(parse(body("<h1>Plain</h1>"))))),
              IsEmpty());
}

}  // namespace
}  // namespace tarvelin::ai_readiness
