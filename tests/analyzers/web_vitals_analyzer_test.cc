/*
 * Runs a WebVitalsAnalyzer on small pages and checks what it estimates from the markup alone.
 * run_check fills the analyzer's list of metrics and resources and returns the issues of both, so
 * a test can look at the state, the returned list or the two together. The tables take one metric
 * each and check its issue keys and rating; the tests after them cover metric order, switches and
 * message texts. The last ones call the parts directly: the search for a preload link, the
 * thresholds and budgets, and the rating by number of issues.
 */
#include "quarnel/analyzers/web_vitals_analyzer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "analyzers/analyzer_run.h"
#include "base/html/selector.h"

namespace tarvelin {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using testing::keys_of;
using testing::messages_of;
using testing::page_html;
using testing::repeated;
using testing::run_check;

// Returns a pointer into state.metrics, so it is good only while the analyzer lives and its
// metrics stay unchanged. It is null when the analyzer made no estimate of that name.
const WebVitalMetric* find_metric(const WebVitalsAnalyzer& state, std::string_view name) {
  const auto found =
      std::find_if(state.metrics.begin(), state.metrics.end(),
                   [&](const WebVitalMetric& metric) { return metric.name == name; });
  return found == state.metrics.end() ? nullptr : &*found;
}

// Keeps the order in which the analyzer stored the metrics, which the tests below compare as well.
std::vector<std::string> metric_names(const WebVitalsAnalyzer& state) {
  std::vector<std::string> names;
  for (const WebVitalMetric& metric : state.metrics) names.push_back(metric.name);
  return names;
}

// One page, the metric it is about, and that metric's issue keys (in order) and rating.
struct MetricCase {
  std::string name;
  std::string head;
  std::string body;
  std::string metric;
  std::vector<std::string> keys;
  VitalRating rating;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// MetricCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const MetricCase& c, std::ostream* os) { *os << c.name; }

class MetricEstimates : public ::testing::TestWithParam<MetricCase> {};

TEST_P(MetricEstimates, GiveTheMetricItsIssuesAndRating) {
  const MetricCase& c = GetParam();
  WebVitalsAnalyzer analyzer;
  // The returned issues are not needed: the test reads the metric that the run leaves in the
  // analyzer.
  run_check(analyzer, page_html(c.head, c.body));
  const WebVitalMetric* metric = find_metric(analyzer, c.metric);
  // Stops the test when the page gave no such metric, before the pointer is used.
  ASSERT_NE(metric, nullptr) << c.metric;
  EXPECT_THAT(keys_of(metric->issues), ElementsAreArray(c.keys));
  EXPECT_EQ(metric->rating, c.rating);
  // The estimate comes from markup, not from a measurement, so the value stays 0 whatever the
  // rating is.
  EXPECT_EQ(metric->value, 0.0);
}

// GoogleTest accepts only alphanumeric names that are unique within one instantiation, so the name
// of each row has to meet that.
std::string metric_case_name(const ::testing::TestParamInfo<MetricCase>& info) {
  return info.param.name;
}

constexpr VitalRating kGood = VitalRating::kGood;
constexpr VitalRating kNeedsImprovement = VitalRating::kNeedsImprovement;
constexpr VitalRating kPoor = VitalRating::kPoor;

// These must equal the analyzer's metric names letter for letter; find_metric compares the text
// and returns null for anything else.
const std::string kLcp = "Largest Contentful Paint";
const std::string kFid = "First Input Delay";
const std::string kCls = "Cumulative Layout Shift";
const std::string kFcp = "First Contentful Paint";
const std::string kTti = "Time to Interactive";
const std::string kTbt = "Total Blocking Time";

// Candidates are ranked by width times height. In FirstOfEqualAreasWins both areas are 60000 and
// the image, which comes first, stays; 300 by 201 is 60300, so in LaterLargerAreaWins the video
// takes over. In UnreadableSizesArePassedOver the video is dropped for its height of 100px, the
// image has area 0 because 9x counts as 0, and the heading wins with 2 * 3 = 6. The keys show
// which element was chosen, since images, videos and text have their own. The preload issue is
// absent in the one row where the link shares the image's parent.
INSTANTIATE_TEST_SUITE_P(
    LargestContentfulPaint, MetricEstimates,
    ::testing::Values(
        MetricCase{"ImageWithoutHints",
                   "",
                   R"(<img src="hero.jpg" width="800" height="400">)",
                   kLcp,
                   {"web_vitals.lcp_image_missing_loading", "web_vitals.lcp_image_missing_srcset",
                    "web_vitals.lcp_missing_preload"},
                   kNeedsImprovement},
        MetricCase{
            "ImageWithSiblingPreload",
            "",
            R"(<div><link rel="preload" href="hero.jpg"><img src="hero.jpg" loading="eager" )"
            R"(srcset="hero.jpg 800w" width="800" height="400"></div>)",
            kLcp,
            {},
            kGood},
        // A preload link in the head is not beside an image in the body.
        MetricCase{"PreloadInTheHeadIsNotSeen",
                   R"(<link rel="preload" href="hero.jpg">)",
                   R"(<img src="hero.jpg" loading="lazy" srcset="a 1w" width="8" height="4">)",
                   kLcp,
                   {"web_vitals.lcp_missing_preload"},
                   kNeedsImprovement},
        MetricCase{"Video",
                   "",
                   R"(<video src="v.mp4" width="640" height="360"></video>)",
                   kLcp,
                   {"web_vitals.lcp_video_missing_preload", "web_vitals.lcp_missing_preload"},
                   kNeedsImprovement},
        MetricCase{"VideoWithPreload",
                   "",
                   R"(<video src="v.mp4" preload="auto" width="640" height="360"></video>)",
                   kLcp,
                   {"web_vitals.lcp_missing_preload"},
                   kNeedsImprovement},
        MetricCase{"HeadingIsText",
                   "",
                   R"(<h1 width="10" height="10">Title</h1>)",
                   kLcp,
                   {"web_vitals.lcp_text_missing_font_display", "web_vitals.lcp_missing_preload"},
                   kNeedsImprovement},
        MetricCase{
            "HeroClassMakesACandidate",
            "",
            R"(<section class="site-hero" width="10" height="10" font-display="swap"></section>)",
            kLcp,
            {"web_vitals.lcp_missing_preload"},
            kNeedsImprovement},
        // Equal areas: the first in document order stays the LCP element.
        MetricCase{"FirstOfEqualAreasWins",
                   "",
                   R"(<img src="a.jpg" width="300" height="200">)"
                   R"(<video src="b.mp4" width="200" height="300"></video>)",
                   kLcp,
                   {"web_vitals.lcp_image_missing_loading", "web_vitals.lcp_image_missing_srcset",
                    "web_vitals.lcp_missing_preload"},
                   kNeedsImprovement},
        MetricCase{"LaterLargerAreaWins",
                   "",
                   R"(<img src="a.jpg" width="300" height="200">)"
                   R"(<video src="b.mp4" width="300" height="201"></video>)",
                   kLcp,
                   {"web_vitals.lcp_video_missing_preload", "web_vitals.lcp_missing_preload"},
                   kNeedsImprovement},
        // A width that does not read counts as 0; a height that does not read drops the
        // candidate.
        MetricCase{"UnreadableSizesArePassedOver",
                   "",
                   R"(<video width="900" height="100px"></video><img src="a.jpg" width="9x" )"
                   R"(height="900"><h2 width="+2" height="3">x</h2>)",
                   kLcp,
                   {"web_vitals.lcp_text_missing_font_display", "web_vitals.lcp_missing_preload"},
                   kNeedsImprovement}),
    metric_case_name);

// Blocking scripts are gathered into one issue, and so are inline handlers, while heavy
// computation gives one issue for each matching script. The scripts in that last row carry async
// so that the blocking issue stays out of its list. The second body tag in InlineHandlers makes no
// new element: an HTML parser adds its onscroll to the body that is already there. That string
// needs the html delimiter because the parenthesis and quote in "a()" would end a plain raw
// string.
INSTANTIATE_TEST_SUITE_P(
    FirstInputDelay, MetricEstimates,
    ::testing::Values(
        MetricCase{"NothingBlocks", "", "<p>text</p>", kFid, {}, kGood},
        // Inline and JSON scripts block too; async or defer of any value does not.
        MetricCase{"BlockingScripts",
                   R"(<script>var a;</script><script type="application/ld+json">{}</script>)"
                   R"(<script src="a.js" async=""></script><script src="b.js" defer></script>)",
                   "",
                   kFid,
                   {"web_vitals.found_blocking_scripts"},
                   kNeedsImprovement},
        MetricCase{"InlineHandlers",
                   "",
                   R"html(<div onclick="a()" onload="b()"></div><body onscroll="c()">)html",
                   kFid,
                   {"web_vitals.found_inline_handlers"},
                   kNeedsImprovement},
        // "before" holds "for": three loops of a kind, one issue each.
        MetricCase{"HeavyComputationPerScript",
                   "",
                   R"(<script async="">for(;;){}</script><script async>while(x){}</script>)"
                   R"(<script async>// before</script><script async>let y;</script>)",
                   kFid,
                   {"web_vitals.heavy_computation", "web_vitals.heavy_computation",
                    "web_vitals.heavy_computation"},
                   kNeedsImprovement}),
    metric_case_name);

// EveryFamily gives 2 + 1 + 1 + 2 = 6 issues, and five are enough for a poor rating. The two
// images lack a width or both sizes. The paragraph counts as dynamic through its id, and its
// height does not help, while the min-height in NothingShifts does. The last two are the elements
// with data-src and data-srcset: loading is compared with its case, so LAZY does not pass, but
// lazy in FontFaceWithDisplay does.
INSTANTIATE_TEST_SUITE_P(
    CumulativeLayoutShift, MetricEstimates,
    ::testing::Values(
        MetricCase{"NothingShifts",
                   "",
                   R"(<img width="1" height="1"><div data-dynamic style="min-height: 40px"></div>)",
                   kCls,
                   {},
                   kGood},
        // Each family in document order, the families in their order.
        MetricCase{
            "EveryFamily",
            "<style>@font-face { font-family: X; }</style>",
            R"(<div data-src="a.jpg" loading="LAZY"></div><img src="a.jpg" height="2">)"
            R"(<p id="my-dynamic-box" style="height: 4px"></p><img data-srcset="b.jpg">)",
            kCls,
            {"web_vitals.image_missing_dimensions", "web_vitals.image_missing_dimensions",
             "web_vitals.dynamic_content_missing_dimensions", "web_vitals.font_missing_display",
             "web_vitals.async_resource_missing_lazy", "web_vitals.async_resource_missing_lazy"},
            kPoor},
        MetricCase{"FontFaceWithDisplay",
                   "<style>@font-face { font-display: swap; }</style>",
                   "<div data-srcset='a' loading='lazy'></div>",
                   kCls,
                   {},
                   kGood}),
    metric_case_name);

// Even an empty page gets two issues here, one for critical CSS and one for preconnect, so a good
// rating needs both hints in the head. The stylesheet and the script with a source share one
// issue, however many resources there are. A style element with a .header or .hero rule is enough
// to clear the critical CSS issue. In the third row the preload link repeats the href of the
// preconnect link under the same parent, and that clears the other one.
INSTANTIATE_TEST_SUITE_P(
    FirstContentfulPaint, MetricEstimates,
    ::testing::Values(
        // Without style elements and preconnect links the page always needs improvement.
        MetricCase{"NoHints",
                   "",
                   "",
                   kFcp,
                   {"web_vitals.no_critical_css", "web_vitals.missing_preconnect"},
                   kNeedsImprovement},
        MetricCase{"BlockingResourcesAndCriticalCss",
                   R"(<link rel="stylesheet" href="a.css"><link rel="stylesheet" media="print" )"
                   R"(href="p.css"><script>inline()</script><script src="b.js"></script>)"
                   R"(<style>.header { color: red }</style>)",
                   "",
                   kFcp,
                   {"web_vitals.found_blocking_resources", "web_vitals.missing_preconnect"},
                   kNeedsImprovement},
        // A preconnect link counts only with a preload link for its own href beside it.
        MetricCase{"PreconnectWithPreloadBesideIt",
                   R"(<style>.hero{}</style><link rel="preconnect" href="https://cdn.example">)"
                   R"(<link rel="preload" href="https://cdn.example">)",
                   "",
                   kFcp,
                   {},
                   kGood},
        MetricCase{"PreconnectAlone",
                   R"(<style>.hero{}</style><link rel="preconnect" href="https://cdn.example">)",
                   "",
                   kFcp,
                   {"web_vitals.missing_preconnect"},
                   kNeedsImprovement}),
    metric_case_name);

// LongTasks gives three issues: setTimeout and for in the first script, and the "for" inside
// "before" in the second, because words are found as plain text. Requests are allowed up to 50.
// FiftyOneRequests reaches 51 with two links in the head, 48 images and one script; the script is
// async, which does not keep it from being counted.
INSTANTIATE_TEST_SUITE_P(
    TimeToInteractive, MetricEstimates,
    ::testing::Values(
        MetricCase{"NoScripts", "", "<p>x</p>", kTti, {}, kGood},
        // One issue per contained word, in the word list's order.
        MetricCase{"LongTasks",
                   "",
                   R"(<script>setTimeout(f); for(;;){}</script><script>before</script>)",
                   kTti,
                   {"web_vitals.potential_long_task", "web_vitals.potential_long_task",
                    "web_vitals.potential_long_task"},
                   kNeedsImprovement},
        MetricCase{"FiftyRequests", "", repeated("<img src=a.png>", 50), kTti, {}, kGood},
        MetricCase{"FiftyOneRequests",
                   R"(<link rel="stylesheet" href="a.css"><link rel="preload" href="f.woff2">)",
                   repeated("<img src=a.png>", 48) + "<script src='a.js' async></script>",
                   kTti,
                   {"web_vitals.high_network_requests"},
                   kNeedsImprovement}),
    metric_case_name);

// Each document.write script gives its own issue, so five of them reach the poor rating. The
// element limit is 1500: 1497 plus html, head and body just meets it, and one more i element goes
// over. In FirstPartyScripts the source //cdn.example/b.js passes although it names another host,
// because only the start of the text is looked at and it begins with a slash. None of the scripts
// in that row has async or defer, and this metric raises no issue for that.
INSTANTIATE_TEST_SUITE_P(
    TotalBlockingTime, MetricEstimates,
    ::testing::Values(
        MetricCase{"NothingBlocks", "", "<p>x</p>", kTbt, {}, kGood},
        MetricCase{
            "DocumentWrites",
            "",
            repeated("<script>document.write('x')</script>", 5),
            kTbt,
            {"web_vitals.document_write_blocks_parsing", "web_vitals.document_write_blocks_parsing",
             "web_vitals.document_write_blocks_parsing", "web_vitals.document_write_blocks_parsing",
             "web_vitals.document_write_blocks_parsing"},
            kPoor},
        // html, head and body make three elements.
        MetricCase{"DomOf1500Elements", "", repeated("<i></i>", 1497), kTbt, {}, kGood},
        MetricCase{"DomOf1501Elements",
                   "",
                   repeated("<i></i>", 1498),
                   kTbt,
                   {"web_vitals.large_dom_size"},
                   kNeedsImprovement},
        // Only sources that begin with a slash or "./" are first-party.
        MetricCase{"FirstPartyScripts",
                   "",
                   R"(<script src="/a.js"></script><script src="//cdn.example/b.js"></script>)"
                   R"(<script src="./c.js"></script>)",
                   kTbt,
                   {},
                   kGood},
        MetricCase{
            "CriticalResourcesFromTheFourth",
            "",
            R"(<script src="/critical-1.js"></script><link rel="stylesheet" href="/hero.css">)"
            R"(<script src="/plain.js"></script><script src="/banner.js"></script>)"
            R"(<link rel="stylesheet" href="/header.css"><script src="/nav-critical.js">)"
            R"(</script>)",
            kTbt,
            {"web_vitals.critical_resource_late", "web_vitals.critical_resource_late"},
            kNeedsImprovement}),
    metric_case_name);

TEST(WebVitalsAnalyzer, MinimalDocumentHasFiveMetrics) {
  WebVitalsAnalyzer analyzer;
  const auto issues = run_check(analyzer, "<html><head></head><body></body></html>");
  // No candidate with an area: no Largest Contentful Paint.
  EXPECT_THAT(metric_names(analyzer), ElementsAre(kFid, kCls, kFcp, kTti, kTbt));
  EXPECT_EQ(find_metric(analyzer, kFid)->rating, kGood);
  EXPECT_EQ(find_metric(analyzer, kCls)->rating, kGood);
  EXPECT_EQ(find_metric(analyzer, kFcp)->rating, kNeedsImprovement);
  EXPECT_EQ(find_metric(analyzer, kTti)->rating, kGood);
  EXPECT_EQ(find_metric(analyzer, kTbt)->rating, kGood);
  // Both issues come from First Contentful Paint, the one metric here that is not rated good.
  EXPECT_THAT(keys_of(issues),
              ElementsAre("web_vitals.no_critical_css", "web_vitals.missing_preconnect"));
  EXPECT_EQ(analyzer.page_url, "https://example.com/");
  // The page has no scripts, images or stylesheets, so there is nothing to list.
  EXPECT_THAT(analyzer.resources, IsEmpty());
}

TEST(WebVitalsAnalyzer, IssuesComeInMetricOrderThenResourceOrder) {
  WebVitalsAnalyzer analyzer;
  // One script and one image are enough to bring issues from both halves. The image has no size,
  // so there is no Largest Contentful Paint to start the list. The source app.js begins with
  // neither a slash nor "./", so it counts as third-party.
  const auto issues =
      run_check(analyzer, page_html(R"(<script src="app.js"></script>)", R"(<img src="a.png">)"));
  EXPECT_THAT(
      keys_of(issues),
      ElementsAre("web_vitals.found_blocking_scripts", "web_vitals.image_missing_dimensions",
                  "web_vitals.found_blocking_resources", "web_vitals.no_critical_css",
                  "web_vitals.missing_preconnect", "web_vitals.found_third_party_scripts",
                  "web_vitals.script_missing_async_defer", "web_vitals.script_not_minified",
                  "web_vitals.image_missing_lazy_loading", "web_vitals.image_missing_srcset",
                  "web_vitals.image_modern_format"));
  // The wording does not change for a count of one. Index 0 is the First Input Delay issue, and
  // index 2 the First Contentful Paint issue, which also names its resources.
  EXPECT_EQ(issues[0].message, "Found 1 render-blocking scripts");
  EXPECT_EQ(issues[2].message, "Found 1 render-blocking resources: app.js");
}

TEST(WebVitalsAnalyzer, SwitchesSkipTheirEstimates) {
  WebVitalsAnalyzer analyzer;
  // These are set before the run, which reads them. First Input Delay is estimated even with all
  // three off.
  analyzer.check_layout_shift = false;
  analyzer.check_load_metrics = false;
  analyzer.check_resources = false;
  // With the switches on, the same image raises issues for its missing dimensions and as a
  // resource, and the missing hints in the head raise two more, so the empty list depends on the
  // switches.
  const auto issues = run_check(analyzer, page_html("", R"(<img src="a.png">)"));
  EXPECT_THAT(metric_names(analyzer), ElementsAre(kFid));
  EXPECT_THAT(issues, IsEmpty());
  EXPECT_THAT(analyzer.resources, IsEmpty());
}

TEST(WebVitalsAnalyzer, MessagesCarryTheirValues) {
  WebVitalsAnalyzer analyzer;
  // The page has one stylesheet and seven scripts with a src attribute, one of them empty, which
  // makes the eight blocking resources. The inline script at the end is not among them, but its
  // while loop gives the long task message.
  const auto issues = run_check(
      analyzer,
      page_html(R"(<link rel="stylesheet" href="a.css"><script src="js/a.js"></script>)",
                R"html(<div onclick="x()"></div><img src="a b.png" width="1">)html"
                R"(<script src="https://cdn.example/lib.js"></script><script src=""></script>)"
                R"(<script src="/late-critical.js"></script><script src="/hero.js"></script>)"
                R"(<script src="/banner.js"></script><script src="/critical.js"></script>)"
                "<script>while(1){}</script>"));
  const std::vector<std::string> messages = messages_of(issues);
  // Lists follow document order and keep the script with the empty src as an empty entry. It shows
  // as two commas in the list of eight and as a trailing comma and space in the third-party list.
  // The image has a width but no height, which still counts as missing dimensions.
  for (const std::string expected : {
           "Found 1 inline event handlers",
           "Image missing explicit dimensions may cause layout shifts: a b.png",
           "Found 8 render-blocking resources: a.css, js/a.js, https://cdn.example/lib.js, , "
           "/late-critical.js, /hero.js, /banner.js, /critical.js",
           "Found potentially long task: loop/timer while",
           "Found 3 third-party scripts: js/a.js, https://cdn.example/lib.js, ",
           "Critical resource loaded late in the sequence: /critical.js",
       }) {
    // Each text only has to be somewhere in the list, so further issues of this page do not matter
    // here.
    EXPECT_THAT(messages, ::testing::Contains(expected));
  }
}

TEST(HasPreloadLink, LooksAmongTheParentsDescendants) {
  struct Case {
    const char* html;
    bool expected;
  };
  // The link may come before or after the target and may lie deeper than a sibling, as in the case
  // with the paragraph. The rel value is matched without regard to case, but the href is compared
  // as text: "./a.jpg" is not resolved and so differs from "a.jpg". A target with neither src nor
  // href has an empty reference, which matches an empty href.
  for (const Case& c : {
           Case{R"(<div><img id=t src="a.jpg"><link rel="preload" href="a.jpg"></div>)", true},
           Case{R"(<div><p><link rel="PRELOAD" href="a.jpg"></p><img id=t src="a.jpg"></div>)",
                true},
           Case{R"(<div><img id=t src="a.jpg"><link rel="preload" href="./a.jpg"></div>)", false},
           Case{R"(<div><img id=t src="a.jpg"><link rel="prefetch" href="a.jpg"></div>)", false},
           // The reference is the src before the href.
           Case{R"(<div><img id=t src="a.jpg" href="b.jpg"><link rel="preload" href="b.jpg">)",
                false},
           // A URL with quotes and brackets is compared as text, never read as a selector.
           Case{R"(<div><img id=t src="a'].jpg"><link rel="preload" href="a'].jpg"></div>)", true},
           Case{R"(<div><img id=t><link rel="preload" href=""></div>)", true},
       }) {
    const auto document = base::html::Document::parse(c.html);
    const auto target = document.select_first(*base::html::Selector::parse("#t"));
    ASSERT_TRUE(target) << c.html;
    // Built anew for each case, because it belongs to the document it was made from.
    NearbyPreloadLinks preload_links(document);
    EXPECT_EQ(has_preload_link(*target, preload_links), c.expected) << c.html;
  }
  // The root element's parent is the document.
  const auto document = base::html::Document::parse("<link rel=preload href=''>");
  NearbyPreloadLinks preload_links(document);
  // The root has no src or href, so its empty reference would match the empty href of the link
  // below it. The answer is still false, because the search needs a parent element and the parent
  // here is the document.
  EXPECT_FALSE(has_preload_link(*document.document_element(), preload_links));
}

TEST(WebVitalsThresholds, HoldTheReferenceValues) {
  EXPECT_EQ(web_vitals_threshold("TBT_GOOD"), 200);
  EXPECT_EQ(web_vitals_threshold("TBT_POOR"), 600);
  // Compared exactly, without a tolerance, so the stored value must be the same double as the
  // literal 0.1.
  EXPECT_EQ(web_vitals_threshold("CLS_GOOD"), 0.1);
  EXPECT_EQ(web_vitals_threshold("LCP_POOR"), 4000);
  EXPECT_EQ(web_vitals_resource_budget("total_page"), 1'600'000u);
  EXPECT_EQ(web_vitals_resource_budget("font"), 50'000u);
}

TEST(CountRating, ByNumberOfIssues) {
  // No issue is good, one to four need improvement, and five or more are poor. The cases sit on
  // both sides of each step; the ratings in the tables above follow the same steps, for example
  // three long tasks against five document writes.
  EXPECT_EQ(count_rating(0), kGood);
  EXPECT_EQ(count_rating(1), kNeedsImprovement);
  EXPECT_EQ(count_rating(4), kNeedsImprovement);
  EXPECT_EQ(count_rating(5), kPoor);
}

}  // namespace
}  // namespace tarvelin
