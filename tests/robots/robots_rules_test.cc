/*
 * Checks which paths and delays a robots.txt text yields for one crawler. Most tests parse a
 * literal text together with a user agent string, then ask the resulting rules about a path, a URL
 * or a crawl delay. Parsing picks the group for the agent and the matcher weighs that group's
 * rules, so a path verdict covers both steps at once. The last tests call the delay cap, the token
 * extraction and the percent normalization directly, and then time the matcher on hostile
 * patterns.
 */
#include "quarnel/crawler/robots_rules.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/url.h"

namespace tarvelin::crawler {
namespace {

// The version suffix is deliberate input: groups name the bare token, so each parse must first
// reduce this to "examplebot" before it can find its own group.
constexpr std::string_view kAgent = "Examplebot/2.1";

// The path is given as the matcher receives it: it may be empty, carry a query or hold raw
// non-ASCII bytes.
struct PathCase {
  std::string name;
  std::string robots;
  std::string path;
  bool allowed;
};

class RobotsPathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(RobotsPathTest, DecidesPath) {
  const auto& c = GetParam();
  EXPECT_EQ(robots_path_allowed(parse_robots_txt(c.robots, kAgent), c.path), c.allowed);
}

const std::string kStarAll = "User-agent: *\nDisallow: /\n";
// Both patterns are two characters long and match "/p/x", so length cannot decide and Allow takes
// the tie.
const std::string kTie = "User-agent: *\nAllow: /p\nDisallow: /p\n";
// On "/p/x" the three characters of "/p/" beat the two of "/p". On "/p" itself the Disallow does
// not match, which leaves the Allow alone.
const std::string kLonger = "User-agent: *\nAllow: /p\nDisallow: /p/\n";
const std::string kPdfAnchored = "User-agent: *\nDisallow: /*.pdf$\n";
const std::string kPdf = "User-agent: *\nDisallow: /*.pdf\n";
// The "$" counts towards length: on "/a" the Disallow weighs three against two and wins. Were it
// not counted, the two would tie and Allow would win.
const std::string kAnchorWeight = "User-agent: *\nDisallow: /a$\nAllow: /a\n";
// "%7E" and "~" are the same character, so both rules must weigh the same after normalizing.
// Weighed as written, the Disallow would have eight characters against six and would win where a
// tie is expected.
const std::string kPercent = "User-agent: *\nDisallow: /%7Euser\nAllow: /~user\n";
// An escaped slash is data within a segment, not a separator, so it is never decoded to "/". Its
// hex digits still compare without regard to case: "%2f" here matches "%2F" in a path.
const std::string kSlashEscape = "User-agent: *\nDisallow: /a%2fb\n";
const std::string kOwnGroup =
    "User-agent: *\nDisallow: /\n\nUser-agent: Examplebot\nDisallow: /private\n";
// A group that names the crawler but holds no rules is still the chosen one, so everything is
// allowed and the star group's Disallow is not consulted.
const std::string kEmptyOwnGroup = "User-agent: *\nDisallow: /\n\nUser-agent: examplebot\n";

// The first field becomes the test's name, so it must be unique and made of letters and digits. In
// AnchoredStarsNoOverlap, "/ab" and "ba" need five characters together, and "/aba" has four: the
// two parts may not share the "b". In TokenMustBeWhole the hyphen belongs to the token, so
// "ExampleBot-News" names a different crawler.
INSTANTIATE_TEST_SUITE_P(
    Rules, RobotsPathTest,
    ::testing::Values(
        PathCase{"EmptyFile", "", "/x", true},
        PathCase{"OnlyComments", "# nothing\n# here\n", "/x", true},
        PathCase{"OtherCrawlerOnly", "User-agent: otherbot\nDisallow: /\n", "/x", true},
        PathCase{"EmptyDisallowAddsNothing", "User-agent: *\nDisallow:\n", "/x", true},
        PathCase{"DisallowAll", kStarAll, "/", false},
        PathCase{"EmptyPathIsRoot", kStarAll, "", false},
        PathCase{"RobotsTxtExempt", kStarAll, "/robots.txt", true},
        PathCase{"RobotsTxtWithQueryNotExempt", kStarAll, "/robots.txt?x=1", false},
        PathCase{"TieAllowWins", kTie, "/p/x", true},
        PathCase{"LongerDisallowWins", kLonger, "/p/x", false},
        PathCase{"ShorterAllowWhereOnlyItMatches", kLonger, "/p", true},
        PathCase{"AnchoredPdf", kPdfAnchored, "/a/b.pdf", false},
        PathCase{"AnchoredPdfQuery", kPdfAnchored, "/a/b.pdf?x", true},
        PathCase{"AnchoredPdfSuffix", kPdfAnchored, "/a/b.pdfx", true},
        PathCase{"PrefixPdf", kPdf, "/a/b.pdf", false},
        PathCase{"PrefixPdfQuery", kPdf, "/a/b.pdf?x", false},
        PathCase{"PrefixPdfSuffix", kPdf, "/a/b.pdfx", false},
        PathCase{"AnchorAddsWeight", kAnchorWeight, "/a", false},
        PathCase{"AnchorOnlyWholePath", kAnchorWeight, "/ab", true},
        PathCase{"AnchoredEmptyNeverMatches", "User-agent: *\nDisallow: $\n", "/", true},
        PathCase{"EscapedTildeTies", kPercent, "/~user/x", true},
        PathCase{"LowerEscapeInPath", kPercent, "/%7euser", true},
        PathCase{"EscapedSlashStaysEscaped", kSlashEscape, "/a/b", true},
        PathCase{"EscapedSlashMatchesEscape", kSlashEscape, "/a%2Fb", false},
        PathCase{"EscapedStarIsLiteral", "User-agent: *\nDisallow: /a%2Ab\n", "/axxb", true},
        PathCase{"CaseSensitive", "User-agent: *\nDisallow: /Admin\n", "/admin", true},
        PathCase{"NonAsciiPathEscaped", "User-agent: *\nDisallow: /caf%C3%A9\n", "/café", false},
        PathCase{"MiddleStars", "User-agent: *\nDisallow: /*a*b*c\n", "/xxaxxbxxcxx", false},
        PathCase{"MiddleStarsOutOfOrder", "User-agent: *\nDisallow: /*a*b*c\n", "/cba", true},
        PathCase{"AnchoredStarsNoOverlap", "User-agent: *\nDisallow: /ab*ba$\n", "/aba", true},
        PathCase{"AnchoredStarsExact", "User-agent: *\nDisallow: /ab*ba$\n", "/abba", false},
        PathCase{"OwnGroupChosen", kOwnGroup, "/public", true},
        PathCase{"OwnGroupRule", kOwnGroup, "/private/x", false},
        PathCase{"EmptyOwnGroupIgnoresStar", kEmptyOwnGroup, "/x", true},
        PathCase{"TokenMustBeWhole", "User-agent: ExampleBot-News\nDisallow: /\n", "/x", true},
        PathCase{"RulesBeforeGroupDropped", "Disallow: /\nUser-agent: *\nAllow: /y\n", "/x", true},
        PathCase{"KeyForms",
                 "USER AGENT: *\nDISALLOW: /a\nDisalow: /b\ndissallow: /c\nuseragent: x\n", "/c",
                 false},
        PathCase{"CarriageReturnsOnly", "User-agent: *\rDisallow: /x\r", "/x", false},
        PathCase{"CrLf", "User-agent: *\r\nDisallow: /x\r\n", "/x", false},
        PathCase{"ByteOrderMark", "\xEF\xBB\xBFUser-agent: *\nDisallow: /x\n", "/x", false},
        PathCase{"CommentCutsValue", "User-agent: * # all\nDisallow: /x # not /y\n", "/y", true},
        PathCase{"ColonInValue", "User-agent: *\nDisallow: /a:b\n", "/a:b/c", false},
        PathCase{"SharedGroupAcrossBlankAndSitemap",
                 "User-agent: a\n\nSitemap: http://x/s.xml\nUser-agent: examplebot\nDisallow: /x\n",
                 "/x", false},
        PathCase{"DisallowSplitsGroups",
                 "User-agent: examplebot\nDisallow: /x\nUser-agent: other\nDisallow: /y\n", "/y",
                 true}),
    [](const auto& info) { return info.param.name; });

// Two groups for the same crawler act as one even with a star group between them. Nothing of the
// star group leaks in, neither its rule nor its larger delay of 99.
TEST(RobotsRulesTest, MergesOwnGroupsInFileOrder) {
  const auto rules = parse_robots_txt(
      "User-agent: examplebot\nDisallow: /a\nCrawl-delay: 5\n"
      "User-agent: *\nDisallow: /star\nCrawl-delay: 99\n"
      "User-agent: Examplebot\nAllow: /b$\nCrawl-delay: 10\n",
      kAgent);
  // The trailing "$" is taken off the stored pattern and kept as a flag, so "/b$" becomes "/b".
  const std::vector<RobotsRule> expected{{"/a", false, false}, {"/b", true, true}};
  EXPECT_EQ(rules.rules, expected);
  EXPECT_EQ(rules.crawl_delay, (RobotsDelay{10, 0}));
}

// The leading product here is Mozilla, yet the group is found by the name inside the parentheses.
// With no star group in the text, a parse that looked for "mozilla" alone would allow "/x".
TEST(RobotsRulesTest, CompatibleTokenChoosesGroup) {
  const auto rules = parse_robots_txt("User-agent: examplebot\nDisallow: /x\n",
                                      "Mozilla/5.0 (compatible; Examplebot/2.1)");
  EXPECT_FALSE(robots_path_allowed(rules, "/x"));
}

// Consecutive User-agent lines share one group, and naming the crawler there outranks the star
// beside it. The second star line follows a rule, so it opens a separate group, whose "/y" then
// does not apply.
TEST(RobotsRulesTest, GroupNamingTokenAndStarIsNamed) {
  const auto rules = parse_robots_txt(
      "User-agent: *\nUser-agent: examplebot\nDisallow: /x\nUser-agent: *\nDisallow: /y\n", kAgent);
  EXPECT_FALSE(robots_path_allowed(rules, "/x"));
  EXPECT_TRUE(robots_path_allowed(rules, "/y"));
}

// The fragment is dropped before matching, but a "?" with nothing after it stays: the first URL is
// matched as "/a?" and the second as "/b", which the anchored rule needs exactly.
TEST(RobotsRulesTest, UrlPathKeepsEmptyQuery) {
  const auto rules = parse_robots_txt("User-agent: *\nDisallow: /a?\nDisallow: /b$\n", kAgent);
  const auto with_query = base::Url::parse("http://h/a?#frag");
  const auto bare = base::Url::parse("http://h/b#frag");
  ASSERT_TRUE(with_query && bare);
  EXPECT_FALSE(robots_url_allowed(rules, *with_query));
  EXPECT_FALSE(robots_url_allowed(rules, *bare));
}

// An unset delay means the value was refused, which differs from an accepted delay of zero.
struct DelayCase {
  std::string value;
  std::optional<RobotsDelay> delay;
};

class CrawlDelayTest : public ::testing::TestWithParam<DelayCase> {};

TEST_P(CrawlDelayTest, ReadsValue) {
  // The value ends the text without a newline, so the last line must be read even when
  // unterminated.
  const auto rules = parse_robots_txt("User-agent: *\nCrawl-delay: " + GetParam().value, kAgent);
  EXPECT_EQ(rules.crawl_delay, GetParam().delay) << GetParam().value;
}

// Values too small or too large are treated differently. "1e-400" underflows to an accepted zero,
// and "1e30" is a finite number beyond the seconds field, so it saturates. "1e400" exceeds what a
// double can hold and is refused, as are infinities, negatives, hexadecimal and trailing text.
INSTANTIATE_TEST_SUITE_P(
    Forms, CrawlDelayTest,
    ::testing::Values(DelayCase{"2", RobotsDelay{2, 0}},
                      DelayCase{"0.5", RobotsDelay{0, 500000000}},
                      DelayCase{"+1e1", RobotsDelay{10, 0}}, DelayCase{"0", RobotsDelay{0, 0}},
                      DelayCase{"-0", RobotsDelay{0, 0}},
                      DelayCase{".25", RobotsDelay{0, 250000000}},
                      DelayCase{"1e-400", RobotsDelay{0, 0}},
                      DelayCase{"1e30", RobotsDelay{UINT64_MAX, 999999999}},
                      DelayCase{"-1", std::nullopt}, DelayCase{"inf", std::nullopt},
                      DelayCase{"NaN", std::nullopt}, DelayCase{"1e400", std::nullopt},
                      DelayCase{"5s", std::nullopt}, DelayCase{"++1", std::nullopt},
                      DelayCase{"", std::nullopt}, DelayCase{"0x10", std::nullopt}));

// The larger value comes first here and last in the merging test, so neither "first wins" nor
// "last wins" would satisfy both.
TEST(RobotsRulesTest, LargerDelayOfOneGroupCounts) {
  const auto rules = parse_robots_txt("User-agent: *\nCrawl-delay: 10\nCrawl-delay: 5\n", kAgent);
  EXPECT_EQ(rules.crawl_delay, (RobotsDelay{10, 0}));
}

TEST(RobotsRulesTest, BadDelayStillClosesUserAgentRun) {
  const auto rules = parse_robots_txt(
      "User-agent: other\nCrawl-delay: soon\nUser-agent: examplebot\nDisallow: /x\n", kAgent);
  EXPECT_FALSE(robots_path_allowed(rules, "/x"));
  // An unreadable value leaves the delay unset; a zero delay would fail here.
  EXPECT_FALSE(rules.crawl_delay);
}

// The largest delay does not fit in a signed 64-bit count of nanoseconds, so the cap must be
// applied before any conversion. One nanosecond over the cap is cut to it, while a delay below it
// keeps its nanoseconds.
TEST(RobotsDelayTest, CapsWithoutOverflow) {
  using std::chrono::seconds;
  EXPECT_EQ((RobotsDelay{UINT64_MAX, 999999999}.capped_at(seconds(60))), seconds(60));
  EXPECT_EQ((RobotsDelay{60, 1}.capped_at(seconds(60))), seconds(60));
  EXPECT_EQ((RobotsDelay{2, 5}.capped_at(seconds(60))), seconds(2) + std::chrono::nanoseconds(5));
}

// Leading blanks, the no-break space included, are skipped. The token then runs over letters, "-"
// and "_" and is lowercased, so the digit in "News9" ends it, and a text starting with "*" gives
// an empty token.
TEST(UserAgentTokenTest, TakesLeadingLetters) {
  EXPECT_EQ(user_agent_token("Examplebot/2.1"), "examplebot");
  EXPECT_EQ(user_agent_token("tarvelin v26.11.18"), "tarvelin");
  EXPECT_EQ(user_agent_token("\u00a0 Mozilla/5.0 (X11)"), "mozilla");
  EXPECT_EQ(user_agent_token("*bot"), "");
  EXPECT_EQ(user_agent_token("My_Bot-News9"), "my_bot-news");
}

// Escapes of unreserved characters are decoded, other escapes keep their form with uppercase
// digits, and a "%" without two hex digits stays as it is. Raw "*" and "$" pass through because
// patterns use them as operators, while "%2a" stays escaped so that it cannot turn into a
// wildcard.
TEST(PercentNormalizeTest, Table) {
  EXPECT_EQ(percent_normalize("/%7e%41%2f%2F%zz%4"), "/~A%2F%2F%zz%4");
  EXPECT_EQ(percent_normalize("a b\x7f\xff*$"), "a%20b%7F%FF*$");
  EXPECT_EQ(percent_normalize("%"), "%");
  EXPECT_EQ(percent_normalize("%2a%2D"), "%2A-");
}

// Star-heavy patterns against long paths: a backtracking matcher takes exponential or
// quadratic time here; this one stays linear, so the test finishes at once.
TEST(RobotsRulesTest, PathologicalPatternsStayFast) {
  std::string robots = "User-agent: *\n";
  std::string stars = "/";
  // Each "*a" finds its letter in the long path, so the pattern fails only at the final "b", after
  // the most work.
  for (int i = 0; i < 2000; ++i) stars += "*a";
  robots += "Disallow: " + stars + "*b\n";
  robots += "Disallow: /" + std::string(5000, 'a') + "*b$\n";
  for (int i = 0; i < 200; ++i) robots += "Disallow: /*a*a*a*a*a*a*a*a*b\n";
  const auto rules = parse_robots_txt(robots, kAgent);
  const std::string path = "/" + std::string(200000, 'a');
  EXPECT_TRUE(robots_path_allowed(rules, path));
  // One added "b" completes the patterns, which shows that the allowed result above came from
  // matching in full and not from dropping the long rules.
  EXPECT_FALSE(robots_path_allowed(rules, path + "b"));
}

}  // namespace
}  // namespace tarvelin::crawler
