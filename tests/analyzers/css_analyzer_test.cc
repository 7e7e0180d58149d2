/*
 * Feeds small HTML pages to a CssAnalyzer and checks both what it reports and the CssAnalysis
 * record it leaves in its analysis field. The run helper parses a page, calls check and hands back
 * the collected warnings; the tests then compare keys, message texts or record fields. A table of
 * parameterised cases covers the message texts and their limits, and the separate tests after it
 * cover the record, the on/off flags and the reuse of one analyzer.
 */
#include "quarnel/analyzers/css_analyzer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/html/document.h"
#include "support/repeat.h"
#include "support/warning_lists.h"

namespace tarvelin {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::keys_of;
using testing::messages_of;

std::vector<WarningOutput> run(CssAnalyzer& analyzer, const std::string& html) {
  const base::html::Document document = base::html::Document::parse(html);
  std::vector<WarningOutput> issues;
  IssueList list(issues);
  // The list is built over the issues vector, so whatever check reports through it is what run
  // returns. A true result from check fails the test even when the warnings match.
  EXPECT_FALSE(
      analyzer.check(PageFacts(document), *base::Url::parse("https://example.com/"), list));
  return issues;
}

using testing::repeat;

// The n-th of a run of distinct six-digit colours.
std::string colour(int n) {
  // Room for '#', six hex digits and the closing null. Starting at 0x100000 gives six digits
  // without padding: colour(0) is "#100000" and colour(20) is "#100014".
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", 0x100000 + n);
  return text;
}

// The range is half open, so colour_rules(0, 20) writes twenty rules, .c0 to .c19. Class names
// differ as well as colours, so no selector repeats and the duplicate check adds no message of its
// own.
std::string colour_rules(int from, int to) {
  std::string css;
  for (int i = from; i < to; ++i)
    css += ".c" + std::to_string(i) + " { color: " + colour(i) + " }\n";
  return css;
}

// A media attribute keeps "css.no_responsive_design" out of the cases that test other keys.
const std::string kMedia = R"(<link rel="stylesheet" href="/m.css" media="screen">)";

TEST(CssAnalyzer, PageWithoutStylesOnlyLacksMediaQueries) {
  CssAnalyzer analyzer;
  EXPECT_THAT(keys_of(run(analyzer, "<p>plain</p>")), ElementsAre("css.no_responsive_design"));
  ASSERT_TRUE(analyzer.analysis);
  // The responsive design warning goes to the caller only; the record still equals a default one.
  EXPECT_EQ(*analyzer.analysis, CssAnalysis{});
}

struct CssCase {
  const char* name;
  std::string html;
  // In the order they are raised, repeats included; an empty list means the page must pass without
  // a warning.
  std::vector<std::string> messages;
};

class CssMessagesTest : public ::testing::TestWithParam<CssCase> {};

TEST_P(CssMessagesTest, RaisesExactlyTheseMessages) {
  CssAnalyzer analyzer;
  // The link in kMedia has no preload and still adds no message, otherwise the cases with an empty
  // list would fail. It is not counted as render-blocking either.
  EXPECT_EQ(messages_of(run(analyzer, kMedia + GetParam().html)), GetParam().messages);
}

// Expected when no preload link names the cleaned href of a stylesheet link. The print links in
// TwoPrintStylesheets get no such hint although they have no preload.
const std::string kPreloadHint = "Consider adding preload hint for render-blocking stylesheet";

// Limits are tested on both sides: 500000 and 500001 bytes, 20 and 21 colours, 10 and 11 style
// attributes, two and three render-blocking links. Colours are counted per style element, so 11
// and 10 distinct ones in two elements raise nothing although they add up to 21. "! important"
// with a blank is not counted, which is why three declarations give 2. A font size of 10px passes
// while 9px does not, and border-color does not count as a text colour.
INSTANTIATE_TEST_SUITE_P(
    Cases, CssMessagesTest,
    ::testing::Values(
        CssCase{"LinkWithoutPreload", R"(<link rel="stylesheet" href="/a.css">)", {kPreloadHint}},
        CssCase{"LinkWithPreload",
                R"(<link rel="preload" href="/a.css"><link rel="stylesheet" href="/a.css">)",
                {}},
        // The href is cleaned before the lookup: backslashes go, surrounding quotes go.
        CssCase{"EscapedHrefFindsItsPreload",
                R"(<link rel="preload" href="/a.css"><link rel="stylesheet" href='\"/a.css\"'>)",
                {}},
        // A URL that no quoted selector value could hold is still looked up.
        CssCase{"QuoteInHrefFindsItsPreload",
                R"(<link rel="preload" href="/it's.css"><link rel="stylesheet" href="/it's.css">)",
                {}},
        CssCase{"QuoteInHrefWithoutPreload",
                R"(<link rel="stylesheet" href="/it's.css">)",
                {kPreloadHint}},
        CssCase{"InlineAtTheSizeLimit", "<style>" + repeat("a", 500000) + "</style>", {}},
        CssCase{"InlineOverTheSizeLimit",
                "<style>" + repeat("a", 500001) + "</style>",
                {"Inline stylesheet exceeds recommended size: 500001 bytes"}},
        CssCase{"ImportantCounted",
                "<style>a { color: red !important; b: c !important; d: e ! important }</style>",
                {"Found 2 use(s) of !important which may indicate specificity issues"}},
        CssCase{"VendorPrefixes",
                "<style>a { -webkit-box: 1; -webkit-x: 2 }</style>",
                {"Using vendor prefixes: -webkit-. Consider using autoprefixer"}},
        CssCase{"TwentyColoursPass", "<style>" + colour_rules(0, 20) + "</style>", {}},
        CssCase{"TwentyOneColoursInOneElement",
                "<style>" + colour_rules(0, 21) + "</style>",
                {"Large number of color variations: 21. Consider using a color system"}},
        CssCase{
            "TwentyOneColoursOverTwoElements",
            "<style>" + colour_rules(0, 11) + "</style><style>" + colour_rules(11, 21) + "</style>",
            {}},
        CssCase{"SixRemValues",
                "<style>a{margin:1rem 2rem 3rem 4rem;padding:5rem 6rem}</style>",
                {"Unit consistency issues: heavy use of em units may cause compounding issues"}},
        CssCase{"PxAndRemMixed",
                "<style>a{margin:1px 1rem 2rem 3rem 4rem 5rem 6rem}</style>",
                {"Unit consistency issues: mixing px and rem units, heavy use of em units may "
                 "cause compounding issues"}},
        CssCase{"TenStyleAttributes", repeat(R"(<p style="">x</p>)", 10), {}},
        CssCase{"ElevenStyleAttributes",
                repeat(R"(<p style="">x</p>)", 11),
                {"Excessive use of style attributes: 11 found (max recommended: 10)"}},
        CssCase{"ColourWithoutBackground",
                R"(<p style="color: red">a</p><p style="color: red; background: white">b</p>)"
                R"(<p style="border-color: red">c</p>)",
                {"Element defines text color without background color",
                 "Element defines text color without background color"}},
        CssCase{"SmallFontSizes",
                R"(<p style="font-size: 10px">a</p><p style="font-size:9px">b</p>)"
                R"(<p style="font-size: 9px">c</p>)",
                {"Found very small font sizes that may be hard to read",
                 "Found very small font sizes that may be hard to read"}},
        CssCase{"TwoRenderBlockingLinksPass",
                R"(<head><link rel="preload" href="/a"><link rel="preload" href="/b">)"
                R"(<link rel="stylesheet" href="/a"><link rel="stylesheet" href="/b"></head>)",
                {}},
        CssCase{"ThreeRenderBlockingLinks",
                R"(<head><link rel="preload" href="/a"><link rel="preload" href="/b">)"
                R"(<link rel="preload" href="/c"><link rel="stylesheet" href="/a">)"
                R"(<link rel="stylesheet" href="/b"><link rel="stylesheet" href="/c"></head>)",
                {"Found 3 render-blocking stylesheets. Consider deferring non-critical CSS"}},
        CssCase{"TwoPrintStylesheets",
                R"(<link rel="stylesheet" href="/p1" media="print">)"
                R"(<link rel="stylesheet" href="/p2" media="print">)",
                {"Multiple print stylesheets found. Consider combining them."}}),
    [](const ::testing::TestParamInfo<CssCase>& info) { return std::string(info.param.name); });

// The style attributes come first in the page, yet warnings and record entries follow the
// analyzer's own order: the link, the style element, then one joint entry for the style
// attributes. Without kMedia in the page, the responsive design warning is raised too and closes
// the list.
TEST(CssAnalyzer, RecordFilesEveryIssueByTheme) {
  CssAnalyzer analyzer;
  const auto issues =
      run(analyzer, repeat(R"(<i style="">x</i>)", 11) + "<style>a { b: c !important }</style>" +
                        R"(<link rel="stylesheet" href='\"/x.css\"'>)");
  EXPECT_THAT(keys_of(issues),
              ElementsAre("css.missing_preload_hint", "css.important_usage",
                          "css.excessive_style_attrs", "css.no_responsive_design"));
  const CssAnalysis& analysis = *analyzer.analysis;
  ASSERT_EQ(analysis.stylesheets.size(), 3u);
  EXPECT_EQ(analysis.stylesheets[0].url, "/x.css");
  EXPECT_FALSE(analysis.stylesheets[0].is_inline);
  // The length of the text between the style tags: "a { b: c !important }" is 21 characters.
  EXPECT_EQ(analysis.stylesheets[1].size, 21u);
  EXPECT_TRUE(analysis.stylesheets[1].is_inline);
  EXPECT_THAT(keys_of(analysis.stylesheets[2].issues), ElementsAre("css.excessive_style_attrs"));
  // The entry for style attributes stands for eleven elements and carries no size.
  EXPECT_EQ(analysis.stylesheets[2].size, std::nullopt);
  EXPECT_EQ(analysis.inline_styles_count, 11u);
  EXPECT_THAT(keys_of(analysis.important_declarations), ElementsAre("css.important_usage"));
}

TEST(CssAnalyzer, CollectsDistinctValuesOfThePage) {
  CssAnalyzer analyzer;
  run(analyzer,
      "<style media=\"(max-width: 600px)\">a { color: #ABCDEF; margin: 10% 1.5em .5px }</style>"
      "<style>b { color: #abcdef; width: 50%; c: -moz-x }</style>");
  const CssAnalysis& analysis = *analyzer.analysis;
  // Colours are kept as written, so the same colour in upper and lower case makes two entries.
  EXPECT_EQ(analysis.unique_colors, (std::set<std::string>{"#ABCDEF", "#abcdef"}));
  // "10%" before a blank and "50%" before a semicolon are not matched; ".5px" reads as "5px".
  EXPECT_EQ(analysis.used_units, (std::set<std::string>{"1.5em", "5px"}));
  // The prefix is found here in a declaration's value, not in a property name.
  EXPECT_EQ(analysis.vendor_prefixes, (std::set<std::string>{"-moz-"}));
  EXPECT_EQ(analysis.media_queries, (std::set<std::string>{"(max-width: 600px)"}));
}

// The selector p occurs three times, once in the first style element and twice in the second, so
// there are two repeats and both name the same first place. Line endings, blanks around the name
// and a brace right behind it make no difference. The first style element is called "style tag 2"
// here, with the kMedia link standing before it in the page.
TEST(CssAnalyzer, DuplicateSelectorsNameTheirFirstSighting) {
  CssAnalyzer analyzer;
  const auto issues = run(analyzer, kMedia +
                                        "<style>\r\nh1 { a: b }\r\n  p  {\n}\n</style>"
                                        "<style>p { c: d }\nh2, h3 {}\np{}\n</style>");
  const std::string repeat_of_p = "Duplicate CSS selector 'p' found. First occurrence: style tag 2";
  EXPECT_THAT(messages_of(issues), ElementsAre(repeat_of_p, repeat_of_p));
  EXPECT_EQ(analyzer.analysis->potential_duplicates.size(), 2u);
}

// The text colour without a background would raise an accessibility warning if that flag were on.
// The media attributes on the links keep the responsive design warning away, so the list can be
// wholly empty.
TEST(CssAnalyzer, SwitchedOffThemesStayEmpty) {
  CssAnalyzer analyzer;
  analyzer.check_accessibility = false;
  analyzer.check_performance = false;
  const auto issues =
      run(analyzer, R"(<p style="color: red">a</p>)" +
                        repeat(R"(<link rel="stylesheet" href="/p" media="print">)", 2));
  EXPECT_THAT(issues, IsEmpty());
  EXPECT_THAT(analyzer.analysis->accessibility_issues, IsEmpty());
  EXPECT_THAT(analyzer.analysis->performance_issues, IsEmpty());
}

// A colour left over from the first page would make the record differ from a default one.
TEST(CssAnalyzer, ASecondRunStartsFromAnEmptyRecord) {
  CssAnalyzer analyzer;
  run(analyzer, "<style>a { color: #fff }</style>");
  run(analyzer, "<p>none</p>");
  EXPECT_EQ(*analyzer.analysis, CssAnalysis{});
}

}  // namespace
}  // namespace tarvelin
