/*
 * Runs MobileAnalyzer over small pages and checks the keys, messages and order of its issues,
 * along with the list of media queries it keeps. The table cases go through run_steps, which uses
 * a new analyzer per page; their head usually carries a viewport and all the breakpoints, so that
 * steps not under test stay silent. Other tests hold the analyzer themselves to read media_queries
 * after a run, switch on the resource-loading step, or pass their own sink to see when each issue
 * arrives.
 */
#include "quarnel/analyzers/mobile_analyzer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "analyzers/analyzer_run.h"

namespace tarvelin {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using testing::keys_of;
using testing::messages_of;
using testing::page_html;
using testing::run_check;
using ::testing::UnorderedElementsAre;
using ::testing::UnorderedElementsAreArray;

// Pages that are not about the viewport start from this tag, since a page without one reports
// mobile.missing_viewport.
const std::string kMobileViewport =
    R"(<meta name="viewport" content="width=device-width, initial-scale=1">)";
// Inline media queries for every device breakpoint.
const std::string kBreakpoints =
    "<style>@media (min-width: 320px) {} @media (min-width: 480px) {} @media (min-width: "
    "576px) {} @media (min-width: 768px) {} @media (min-width: 992px) {} @media (min-width: "
    "1200px) {}</style>";

// The issues of the steps a case is about: the page carries a viewport and every breakpoint
// unless the case replaces them, and the resource-loading step is off.
std::vector<WarningOutput> run_steps(std::string_view head, std::string_view body,
                                     bool resource_loading = false) {
  MobileAnalyzer analyzer;
  // The step is on in an analyzer left at its defaults, as the sink test at the end shows. Left on
  // here, it would add the missing resource hints and service worker to nearly all of the table
  // cases.
  analyzer.check_resource_loading = resource_loading;
  return run_check(analyzer, page_html(head, body));
}

struct MobileCase {
  std::string name;
  // Used as given: a case has to supply kHead or viewport() itself, otherwise the missing viewport
  // and breakpoints add their own keys to the result.
  std::string head;
  std::string body;
  // Order and repetition both matter, as the keys are compared position by position.
  std::vector<std::string> keys;
};

// Makes GoogleTest print a failing case by its name instead of as raw bytes.
void PrintTo(const MobileCase& c, std::ostream* os) { *os << c.name; }

std::string mobile_case_name(const ::testing::TestParamInfo<MobileCase>& info) {
  return info.param.name;
}

// Shares one test body among the instantiations below; the prefix of each, such as Viewport or
// FontSizes, becomes part of the test name.
class MobileChecks : public ::testing::TestWithParam<MobileCase> {};

TEST_P(MobileChecks, ReportTheExpectedIssuesInOrder) {
  const MobileCase& c = GetParam();
  EXPECT_THAT(keys_of(run_steps(c.head, c.body)), ElementsAreArray(c.keys));
}

// Returns a complete head, not just the tag. The breakpoints are appended so that the media query
// step has nothing to report and the keys come from the viewport alone.
std::string viewport(std::string_view content) {
  return R"(<meta name="viewport" content=")" + std::string(content) + "\">" + kBreakpoints;
}

// Each setting in the comma-separated content is judged separately, so a case repeats a setting to
// try several values on one page. The initial scale may run from 0.1 to 10 inclusive; 20, 0.05 and
// the malformed 1.2.3 are each reported. A width of 300 is too small and 320 is enough, while 0
// and 99999999999, which does not fit in 32 bits, are left alone. A viewport tag without content
// is not the same as a missing one and draws no issue.
INSTANTIATE_TEST_SUITE_P(
    Viewport, MobileChecks,
    ::testing::Values(
        MobileCase{"Standard", viewport("width=device-width, initial-scale=1"), "", {}},
        MobileCase{"Missing", kBreakpoints, "", {"mobile.missing_viewport"}},
        MobileCase{"WithoutContent", R"(<meta name="viewport">)" + kBreakpoints, "", {}},
        MobileCase{"Width300", viewport("width=300"), "", {"mobile.viewport_width_small"}},
        MobileCase{"WidthsThatPass", viewport("width=0, width=320, width=99999999999"), "", {}},
        MobileCase{"InitialScaleOutOfRange",
                   viewport("initial-scale=20, initial-scale=0.05, initial-scale=1.2.3"),
                   "",
                   {"mobile.viewport_scale_range", "mobile.viewport_scale_range",
                    "mobile.viewport_scale_range"}},
        MobileCase{"InitialScaleInRange", viewport("initial-scale=0.1, initial-scale=10"), "", {}},
        MobileCase{"MaximumScale",
                   viewport("maximum-scale=1, maximum-scale=3, maximum-scale=."),
                   "",
                   {"mobile.viewport_max_scale", "mobile.viewport_max_scale"}},
        MobileCase{"NoZoom",
                   viewport("user-scalable=0, user-scalable=yes, user-scalable=no"),
                   "",
                   {"mobile.viewport_no_zoom", "mobile.viewport_no_zoom"}},
        // Issues follow the settings' order in the content.
        MobileCase{"InContentOrder",
                   viewport("user-scalable=no, width=200, maximum-scale=1"),
                   "",
                   {"mobile.viewport_no_zoom", "mobile.viewport_width_small",
                    "mobile.viewport_max_scale"}}),
    mobile_case_name);

// The neutral head for cases about the body. It must stay below the two strings it joins, because
// objects at namespace scope are initialised in the order they are defined in the file.
const std::string kHead = kMobileViewport + kBreakpoints;

// Size and spacing are separate checks. Spacing concerns clickable elements with clickable
// siblings, and a margin or padding in an element's own style exempts it: in SiblingLinks a and c
// are reported, but b with its margin-right is not. In ButtonBesideTwoLinks the large button
// passes on size and is still reported for spacing. An element with onclick counts as a neighbour,
// yet ClickableChildrenCount expects only one issue for the span and link together.
INSTANTIATE_TEST_SUITE_P(
    TouchTargets, MobileChecks,
    ::testing::Values(
        MobileCase{"ButtonWithoutSize", kHead, "<button>Go</button>", {"mobile.touch_target_size"}},
        MobileCase{
            "LargeButton", kHead, R"(<button style="width: 48px; height:44px">Go</button>)", {}},
        // The style's width is not 0, so the attributes are not read: 50 x 0 against 44 x 32.
        MobileCase{"InputWithStyleWidthOnly",
                   kHead,
                   R"(<input style="width: 50px" width="60" height="60">)",
                   {"mobile.touch_target_size"}},
        MobileCase{"InputSizedByAttributes", kHead, R"(<input width="44" height="32">)", {}},
        MobileCase{"SelectTooNarrow",
                   kHead,
                   R"(<select height="40"></select>)",
                   {"mobile.touch_target_size"}},
        // max-width and line-height count, the last of each winning.
        MobileCase{
            "UnanchoredStyleSizes",
            kHead,
            R"(<textarea style="width: 10px; max-width: 50px; line-height: 60px"></textarea>)",
            {}},
        // Links have no row in the table: never a size issue.
        MobileCase{"LinksHaveNoMinimum", kHead, R"(<p><a href="/a">a</a></p>)", {}},
        MobileCase{"RoleOnlyElementOfAnotherTag", kHead, R"(<div role="button">x</div>)", {}},
        MobileCase{"LinkElementWithRole",
                   kHead,
                   R"(<link role="link" href="/x">)",
                   {"mobile.touch_target_size"}},
        MobileCase{"SiblingLinks",
                   kHead,
                   R"(<p><a href="/a">a</a> <a href="/b" style="margin-right: 8px">b</a>)"
                   R"(<a href="/c">c</a></p>)",
                   {"mobile.touch_target_spacing", "mobile.touch_target_spacing"}},
        MobileCase{"ButtonBesideTwoLinks",
                   kHead,
                   R"(<nav><a href="/a">a</a><a href="/b" style="padding:1px">b</a><button )"
                   R"(style="width:50px;height:50px">x</button></nav>)",
                   {"mobile.touch_target_spacing", "mobile.touch_target_spacing"}},
        MobileCase{"ClickableChildrenCount",
                   kHead,
                   R"html(<div><span onclick="go()">x</span><a href="/a">a</a></div>)html",
                   {"mobile.touch_target_spacing"}}),
    mobile_case_name);

// Each unit has its own limit: 12px is reported and 16px passes, 90% is reported and 100% passes.
// Sizes in em and rem share one key, which is why ZeroEmAndRem expects the same key twice.
INSTANTIATE_TEST_SUITE_P(
    FontSizes, MobileChecks,
    ::testing::Values(
        MobileCase{
            "Px12", kHead, R"(<p style="font-size: 12px">x</p>)", {"mobile.font_size_small_px"}},
        MobileCase{"Px16", kHead, R"(<p style="font-size:16px">x</p>)", {}},
        MobileCase{"ZeroEmAndRem",
                   kHead,
                   R"(<p style="font-size: 0em">x</p><p style="font-size: 0rem">y</p>)",
                   {"mobile.font_size_small_em", "mobile.font_size_small_em"}},
        MobileCase{"Percent",
                   kHead,
                   R"(<p style="font-size: 90%">x</p><p style="font-size: 100%">y</p>)",
                   {"mobile.font_size_small_percent"}},
        // A fraction or another unit does not match; only the first declaration counts.
        MobileCase{"OtherForms",
                   kHead,
                   R"(<p style="font-size: 14pt">x</p><p style="font-size: 0.9em">y</p>)"
                   R"(<p style="font-size: 20px; font-size: 2px">z</p>)",
                   {}}),
    mobile_case_name);

// Both source and img are examined, in document order. The source offers only an 800w image and so
// lacks a small variant. The srcset of the img is present but holds just a comma and spaces, which
// leaves no candidate. An img without the attribute is not judged at all.
INSTANTIATE_TEST_SUITE_P(
    ResponsiveImages, MobileChecks,
    ::testing::Values(
        MobileCase{
            "ImageAndSource",
            kHead,
            R"(<picture><source srcset="a.jpg 800w"><img src="b.jpg" srcset=" , "></picture>)",
            {"mobile.srcset_missing_small", "mobile.srcset_empty"}},
        MobileCase{"ImageWithoutSrcset", kHead, R"(<img src="b.jpg">)", {}}),
    mobile_case_name);

// Picks out the breakpoint messages by key, because runs with a default analyzer also report on
// resource hints and the service worker.
std::vector<std::string> media_query_missing(const std::vector<WarningOutput>& issues) {
  std::vector<std::string> messages;
  for (const WarningOutput& issue : issues) {
    if (issue.key == "mobile.media_query_missing") messages.push_back(issue.message);
  }
  return messages;
}

// One message for each width in kBreakpoints; the two lists have to change together. Tests compare
// against it without regard to order, or erase the covered breakpoint from a copy.
const std::vector<std::string> kAllMissing = {
    "Missing media query for small-phone breakpoint (320px)",
    "Missing media query for phone breakpoint (480px)",
    "Missing media query for large-phone breakpoint (576px)",
    "Missing media query for tablet breakpoint (768px)",
    "Missing media query for large-tablet breakpoint (992px)",
    "Missing media query for desktop breakpoint (1200px)"};

TEST(MobileMediaQueries, PageWithoutStylesMissesEveryBreakpoint) {
  const auto issues = run_steps(kMobileViewport, "");
  EXPECT_THAT(media_query_missing(issues), UnorderedElementsAreArray(kAllMissing));
  // The filter above would hide issues with other keys, so the total is compared as well: the six
  // breakpoints must be the whole result.
  EXPECT_EQ(issues.size(), kAllMissing.size());
}

TEST(MobileMediaQueries, StandardBreakpointCoversItsEntry) {
  MobileAnalyzer analyzer;
  const auto issues = run_check(
      analyzer,
      page_html(kMobileViewport + "<style>@media (min-width: 768px) { p {} }</style>", ""));
  std::vector<std::string> expected = kAllMissing;
  // Removes by value, so the text must match its entry in kAllMissing exactly. With a different
  // wording nothing would be erased and the comparison below would fail.
  std::erase(expected, "Missing media query for tablet breakpoint (768px)");
  EXPECT_THAT(media_query_missing(issues), UnorderedElementsAreArray(expected));
  ASSERT_EQ(analyzer.media_queries.size(), 1u);
  // The stored text runs from @media up to and including the opening brace, without the rules
  // inside.
  EXPECT_EQ(analyzer.media_queries[0].query, "@media (min-width: 768px) {");
  EXPECT_EQ(analyzer.media_queries[0].breakpoint, 768u);
  EXPECT_THAT(analyzer.media_queries[0].issues, IsEmpty());
}

// Neither width counts towards a standard breakpoint. 800px is not in the table, and 480px appears
// in a max-device-width condition, which is reported and stored without a breakpoint, so all six
// stay missing. Queries from both style elements land in one list in page order, and @media print
// is listed although it names no width.
TEST(MobileMediaQueries, NonStandardAndDeviceWidthQueries) {
  MobileAnalyzer analyzer;
  const auto issues = run_check(
      analyzer, page_html(kMobileViewport +
                              "<style>@media screen and (min-width:800px){} @media "
                              "(max-device-width: 480px) {}</style><style>@media print {}</style>",
                          ""));
  EXPECT_THAT(media_query_missing(issues), UnorderedElementsAreArray(kAllMissing));
  // A superset is enough here, as the missing breakpoints and the resource-loading issues are in
  // the same list.
  EXPECT_THAT(keys_of(issues), ::testing::IsSupersetOf({"mobile.media_query_non_standard",
                                                        "mobile.media_query_device_width"}));
  // Issues about a single query come before the summary of missing breakpoints, so the first
  // query's issue is at index 0.
  EXPECT_EQ(issues[0].message, "Non-standard breakpoint: 800px");
  ASSERT_EQ(analyzer.media_queries.size(), 3u);
  EXPECT_EQ(analyzer.media_queries[0].breakpoint, 800u);
  EXPECT_EQ(analyzer.media_queries[1].breakpoint, std::nullopt);
  EXPECT_THAT(keys_of(analyzer.media_queries[1].issues),
              ElementsAre("mobile.media_query_device_width"));
  EXPECT_EQ(analyzer.media_queries[2].query, "@media print {");
}

// Each run sees the media queries of its own page only.
TEST(MobileMediaQueries, ListStartsEmptyOnEveryRun) {
  MobileAnalyzer analyzer;
  // Fills the list with the six queries of kBreakpoints. The second page has no style sheet, so an
  // entry found afterwards would be left over from this run.
  run_check(analyzer, page_html(kHead, ""));
  run_check(analyzer, page_html(kMobileViewport, ""));
  EXPECT_THAT(analyzer.media_queries, IsEmpty());
}

// The messages must quote measured values: the input has a width of 50 and no height, hence 50 x
// 0. The image source appears without the quotes around it in the markup. The order follows the
// steps and not the page, as the image issue precedes the font issue although the paragraph comes
// first.
TEST(MobileMessages, CarryTheirValues) {
  const auto issues =
      run_steps(kHead, R"(<input style="width: 50px"><p style="font-size: 12px">x</p>)"
                       R"(<img srcset="a.jpg 800w" src='"b.jpg"'>)");
  EXPECT_THAT(messages_of(issues),
              ElementsAre("Touch target size (50 x 0) smaller than recommended (44 x 32)",
                          "Missing image variant for small mobile devices: b.jpg",
                          "Font size too small for mobile: 12px (minimum 16px recommended)"));
}

TEST(MobileResourceLoading, ReportsEachFinding) {
  // Four images are not lazy: a.jpg, b.jpg, the data: image and the one without src. Only a.jpg is
  // also named, because b.jpg sets its loading explicitly and the last two have no address to
  // fetch. Render-blocking resources go unmentioned, since the print style sheet and the async
  // script do not count and the remaining two stay below the threshold of three.
  const auto issues = run_steps(
      kHead + R"(<link rel="stylesheet" href="a.css"><link rel="stylesheet" href="p.css" )"
              R"(media="print"><script>inline()</script><script src="b.js" async></script>)",
      R"(<img src="a.jpg"><img src="b.jpg" loading="eager"><img src="data:image/png,x">)"
      R"(<img loading="lazy" src="c.jpg"><img><iframe src='\"/embed\"'></iframe>)"
      R"(<video src="v.mp4" loading="lazy"></video><audio src="s.mp3"></audio>)",
      true);
  EXPECT_THAT(
      messages_of(issues),
      ElementsAre("Found 4 images without lazy loading", "img without lazy loading: a.jpg",
                  "audio without lazy loading: s.mp3", "iframe without lazy loading: /embed",
                  "No resource hints (preload/prefetch) found for critical assets",
                  "No service worker detected for offline support"));
}

TEST(MobileResourceLoading, ThreeBlockingResourcesAndHints) {
  // The style sheet, the external script and the inline script make three, the number from which
  // blocking resources are reported. The prefetch link counts as a resource hint and the inline
  // registration as a service worker, so neither of those issues appears.
  const auto issues =
      run_steps(kHead + R"(<link rel="stylesheet" href="a.css"><script src="b.js"></script>)"
                        R"(<script>navigator.serviceWorker.register('/sw.js')</script>)"
                        R"(<link rel="prefetch" href="next.html">)",
                "", true);
  EXPECT_THAT(messages_of(issues),
              ElementsAre("Found 3 render-blocking resources that may impact mobile performance"));
}

TEST(MobileResourceLoading, TwoBlockingResourcesAndExternalWorker) {
  // One style sheet and one script stay below the threshold of three, and the preload link counts
  // as a hint. An external script whose file name suggests a worker is no registration, so that
  // issue remains.
  const auto issues = run_steps(
      kHead + R"(<link rel="stylesheet" href="a.css"><script src="sw-register.js"></script>)"
              R"(<link rel="preload" href="f.woff2">)",
      "", true);
  EXPECT_THAT(keys_of(issues), ElementsAre("mobile.no_service_worker"));
}

// Records, with each issue handed over, how many media queries the run had listed by then.
class QueryCountingSink final : public IssueSink {
 public:
  // Keeps a reference and owns nothing, so the analyzer has to outlive the sink. The test below
  // therefore declares the analyzer first.
  explicit QueryCountingSink(const MobileAnalyzer& analyzer) : analyzer_(analyzer) {}
  void add(WarningOutput issue) override {
    // The list size is read at the moment the issue arrives, which is what makes the timing
    // visible. An entry looks like "mobile.no_service_worker @1", and the test later cuts it at
    // the space to get the key back.
    seen.push_back(issue.key.value_or("") + " @" + std::to_string(analyzer_.media_queries.size()));
  }
  std::vector<std::string> seen;

 private:
  const MobileAnalyzer& analyzer_;
};

TEST(MobileSink, TouchTargetIssuesArriveAsFoundAndMatchTheList) {
  // The touch targets are checked before the style sheets: their issues must reach the sink
  // while no media query is listed yet, not from a list built over the whole run.
  const std::string html =
      page_html(kMobileViewport + "<style>@media (min-width: 500px) {}</style>",
                R"(<p><a href="/a">a</a><a href="/b">b</a><button>c</button></p>)");
  // The document and URL are built by hand because run_check returns a finished list, which cannot
  // show when each issue was handed over.
  const auto document = base::html::Document::parse(html);
  const auto url = base::Url::parse("https://example.com/");
  // Must hold before *url is read, as the parse result can be empty.
  ASSERT_TRUE(url);
  MobileAnalyzer analyzer;
  QueryCountingSink sink(analyzer);
  // The issues travel through the sink, and the return value stays empty in this run.
  EXPECT_EQ(analyzer.check(PageFacts(document), *url, sink), std::nullopt);
  // Each link draws a spacing issue, and the button a size issue followed by a spacing issue, all
  // with no query listed. The non-standard 500px issue still shows @0, so it is sent before its
  // query joins the list. The six missing breakpoints and the resource-loading issues follow at
  // @1.
  EXPECT_THAT(sink.seen,
              ElementsAre("mobile.touch_target_spacing @0", "mobile.touch_target_spacing @0",
                          "mobile.touch_target_size @0", "mobile.touch_target_spacing @0",
                          "mobile.media_query_non_standard @0", "mobile.media_query_missing @1",
                          "mobile.media_query_missing @1", "mobile.media_query_missing @1",
                          "mobile.media_query_missing @1", "mobile.media_query_missing @1",
                          "mobile.media_query_missing @1", "mobile.no_resource_hints @1",
                          "mobile.no_service_worker @1"));
  // Strips the count from each entry, leaving the bare keys in the order in which they arrived.
  const std::vector<std::string> streamed_keys = [&] {
    std::vector<std::string> keys;
    for (const std::string& seen : sink.seen) keys.push_back(seen.substr(0, seen.find(' ')));
    return keys;
  }();
  // Runs the same analyzer on the same page again, so the streamed issues and the list from
  // run_check must agree in content and order. This also needs the second run to be unaffected by
  // the query listed in the first.
  EXPECT_EQ(keys_of(run_check(analyzer, html)), streamed_keys);
}

}  // namespace
}  // namespace tarvelin
