/*
 * Runs the performance analyzer over small HTML pages and compares the issues it raises with the
 * expected ones. Rows of a table feed one parameterised test: each row sets the optional steps,
 * becomes a page, goes through run_check and comes back as a list of keys. The tests after the
 * table cover what keys cannot show, such as message text, hosts and counts, and one calls
 * performance_resource directly on parsed elements. No analyzer is shared between tests. Key lists
 * are compared in order, so reordering the analyzer's steps breaks them.
 */
#include "quarnel/analyzers/performance_analyzer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "analyzers/analyzer_run.h"
#include "base/html/selector.h"

namespace tarvelin {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::keys_of;
using testing::messages_of;
using testing::page_html;
using testing::run_check;
using ::testing::UnorderedElementsAre;

// A page section and the perf keys it raises, in order. The resource-hint, caching and
// compression steps are switched off unless a case is about them, so that each case shows
// its own step.
struct PerformanceCase {
  std::string name;
  // Head and body are kept apart because the place of an element matters: the same script tag for
  // /a.js raises two keys in the head and none in the body.
  std::string head;
  std::string body;
  // One entry for each issue, not for each distinct key, so a key that fires twice is listed
  // twice. An empty list claims that the page raises nothing at all.
  std::vector<std::string> keys;
  // A row that sets this must also list the keys the three optional steps add: FontNotWoff2
  // expects perf.font_not_woff2 after the perf.font_format that comes without them.
  bool all_steps = false;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PerformanceCase. Without it a failure would print the row as raw bytes instead of its name.
void PrintTo(const PerformanceCase& c, std::ostream* os) { *os << c.name; }

class PerformanceChecks : public ::testing::TestWithParam<PerformanceCase> {};

TEST_P(PerformanceChecks, ReportTheExpectedIssuesInOrder) {
  const PerformanceCase& c = GetParam();
  PerformanceAnalyzer analyzer;
  // The switches are written for off as well as on, before the run, because a default analyzer
  // does check caching: an unversioned /a.js would then add perf.missing_cache_busting to its row.
  analyzer.check_resource_hints = c.all_steps;
  analyzer.check_caching = c.all_steps;
  analyzer.check_compression = c.all_steps;
  EXPECT_THAT(keys_of(run_check(analyzer, page_html(c.head, c.body))), ElementsAreArray(c.keys));
}

// Names each instance after its row instead of its index, as in
// Steps/PerformanceChecks.ReportTheExpectedIssuesInOrder/EmptyPage. GoogleTest needs these names
// to be unique and non-empty, with only ASCII letters, digits and underscores.
std::string performance_case_name(const ::testing::TestParamInfo<PerformanceCase>& info) {
  return info.param.name;
}

// An image that passes every per-image test.
const std::string kImage = R"(<img src="a.webp" loading="lazy" srcset="a.webp 1w" width="1" )"
                           R"(height="1">)";

// Some rows pin the order of checks or a limit. In ImageAttributes the first image has sizes but
// no height and gives one perf.image_dimensions; the second has no srcset, sizes or width and
// gives perf.responsive_image before perf.image_dimensions. In FontPreloads the first font lacks
// only the font-display rule, while /g.woff fails all three font checks. Three blocking
// stylesheets in the head pass and four raise perf.critical_path, so the limit is three.
INSTANTIATE_TEST_SUITE_P(
    Steps, PerformanceChecks,
    ::testing::Values(
        PerformanceCase{"EmptyPage", "", "", {}, true},
        PerformanceCase{"BlockingScriptInHead",
                        R"(<script src="/a.js"></script>)",
                        "",
                        {"perf.script_preload_hint", "perf.script_blocking"}},
        // An async or defer attribute of any value, even empty, unblocks it.
        PerformanceCase{
            "AsyncOrDeferScriptInHead",
            R"(<script src="/a.js" async=""></script><script src="/b.js" defer></script>)",
            "",
            {}},
        PerformanceCase{"BlockingScriptInBody", "", R"(<script src="/a.js"></script>)", {}},
        PerformanceCase{"ModuleWithoutAsync",
                        "",
                        R"(<script type="module" src="/m.js" defer></script><script type="MODULE" )"
                        R"(src="/n.js"></script>)",
                        {"perf.module_async"}},
        // The library name makes a script critical, case-sensitively; a preload link beside
        // it, not one in the head, satisfies it.
        PerformanceCase{
            "CriticalScript",
            R"(<link rel="preload" href="/js/jquery.js">)",
            R"(<script src="/js/jquery.js" async></script><script src="/js/jQuery.js" async>)"
            R"(</script><div><link rel="preload" href="/bootstrap'].js"><script async )"
            R"(src="/bootstrap'].js"></script></div>)",
            {"perf.critical_script_preload"}},
        PerformanceCase{
            "Stylesheets",
            "",
            R"(<link rel="stylesheet" href="/a.css"><link rel="stylesheet" href="/p.css" )"
            R"(media="print"><link rel="stylesheet" href="/bootstrap.css" media="all">)",
            {"perf.stylesheet_media", "perf.print_stylesheet", "perf.critical_css_preload"}},
        PerformanceCase{
            "ImageLoading",
            "",
            R"(<img src="a.webp" srcset="x" width="1" height="1"><img src="b.webp" )"
            R"(loading="EAGER" srcset="x" width="1" height="1"><div class="site-header"><img )"
            R"(src="c.webp" srcset="x" width="1" height="1"></div>)",
            {"perf.lazy_load_image"}},
        PerformanceCase{
            "ImageAttributes",
            "",
            R"(<img src="a.webp" loading="lazy" sizes="50vw" width="1"><img src="b.webp" )"
            R"(loading="lazy" height="2">)",
            {"perf.image_dimensions", "perf.responsive_image", "perf.image_dimensions"}},
        // The suffix test ignores case, query and fragment.
        PerformanceCase{"FontPreloads",
                        R"(<link rel="preload" as="font" href="/f.WOFF2?v=2" crossorigin>)"
                        R"(<link rel="preload" as="font" href="/g.woff"><style>p {}</style>)",
                        "",
                        {"perf.font_display", "perf.font_crossorigin", "perf.font_format",
                         "perf.font_display"}},
        PerformanceCase{"FontDisplayReadsTheFirstStyleBelowTheParent",
                        R"(<style>@font-face { font-display: swap }</style><style>p {}</style>)"
                        R"(<link rel="preload" as="font" href="/f.woff2" crossorigin>)",
                        R"(<div><link rel="preload" as="font" href="/g.woff2" crossorigin></div>)",
                        {}},
        // Three blocking resources in the head pass; an inline script is not one.
        PerformanceCase{
            "ThreeBlockingResources",
            R"(<link rel="stylesheet" href="a.css" media="all"><script src="/a.js" async>)"
            R"(</script><script src="/b.js" defer></script><script>inline()</script>)"
            R"(<link rel="stylesheet" href="b.css" media="all"><link rel="stylesheet" )"
            R"(href="c.css" media="all">)",
            "",
            {}},
        PerformanceCase{
            "FourBlockingResources",
            R"(<link rel="stylesheet" href="a.css" media="all"><link rel="stylesheet" )"
            R"(href="b.css" media="all"><link rel="stylesheet" href="c.css" media="all">)"
            R"(<link rel="stylesheet" href="d.css" media="all">)",
            "",
            {"perf.critical_path"}},
        PerformanceCase{
            "MissingPreload",
            R"(<link rel="prefetch" href="/modernizr.js">)",
            R"(<script src="/modernizr.js" async></script><script src="/polyfill.js" async>)"
            R"(</script>)",
            {"perf.critical_script_preload", "perf.critical_script_preload", "perf.missing_preload",
             "perf.missing_cache_busting", "perf.missing_cache_busting"},
            true},
        // A hashed name needs the hash after the extension, then a dot.
        PerformanceCase{
            "CacheBusting",
            "",
            R"(<script src="/a.js?v=3" async></script><script src="/b.js.0123abcd.js" async>)"
            R"(</script><script src="/c.0123abcd.js" async></script><link href="/s.css?v=1">)"
            R"(<link href="/t.css">)",
            {"perf.missing_cache_busting", "perf.missing_cache_busting"},
            true},
        // Exact and case-sensitive on the whole value, query included.
        PerformanceCase{
            "ImageFormats",
            "",
            R"(<img src="a.webp" loading="lazy" srcset="x" width="1" height="1">)"
            R"(<img src="a.WEBP" loading="lazy" srcset="x" width="1" height="1">)"
            R"(<img src="a.webp?x" loading="lazy" srcset="x" width="1" height="1">)"
            R"(<img src="data:image/png;base64,AA" loading="lazy" srcset="x" width="1" )"
            R"(height="1"><img src="" loading="lazy" srcset="x" width="1" height="1">)",
            {"perf.missing_cache_busting", "perf.missing_cache_busting",
             "perf.missing_cache_busting", "perf.missing_cache_busting",
             "perf.missing_cache_busting", "perf.image_not_optimized", "perf.image_not_optimized",
             "perf.image_not_optimized"},
            true},
        PerformanceCase{"FontNotWoff2",
                        R"(<link rel="preload" as="font" href="/f.ttf?v=1" crossorigin>)",
                        "",
                        {"perf.font_format", "perf.font_not_woff2"},
                        true}),
    performance_case_name);

TEST(PerformanceAnalyzer, MessagesNameTheirResource) {
  PerformanceAnalyzer analyzer;
  // The attribute value has a quote in front and a backslash and quote behind. Both messages that
  // name the script show plain /app.js, so this wrapping has to be stripped before the URL is
  // used.
  const auto issues = run_check(analyzer, page_html(R"(<script src='"/app.js\"'></script>)", ""));
  EXPECT_THAT(messages_of(issues),
              ElementsAre("Consider adding preload hint for script: /app.js",
                          "Synchronous script in head may impact First Paint - Add async or defer "
                          "attribute to prevent blocking the parser",
                          "Resource missing cache busting: /app.js"));
}

// Two blocking scripts give two preload-hint messages but one blocking message on the page.
TEST(PerformanceAnalyzer, BlockingMessageRepeatsPerScript) {
  PerformanceAnalyzer analyzer;
  // With caching left on, /a.js and /b.js would each add a cache-busting issue and the list of
  // four below would not match.
  analyzer.check_caching = false;
  const auto issues = run_check(
      analyzer, page_html(R"(<script src="/a.js"></script><script src="/b.js"></script>)", ""));
  // Each script gives its own hint and blocking pair, so hints sit at indexes 0 and 2 and blocking
  // issues at 1 and 3. The blocking text holds no URL and is the same both times; the hint text
  // differs by its URL.
  EXPECT_THAT(keys_of(issues), ElementsAre("perf.script_preload_hint", "perf.script_blocking",
                                           "perf.script_preload_hint", "perf.script_blocking"));
  EXPECT_EQ(issues[1].message, issues[3].message);
  EXPECT_NE(issues[0].message, issues[2].message);
}

// Every absolute resource URL names a host, the page's own included, unless a preconnect link
// names it; relative URLs have none. A dns-prefetch link is no preconnect link.
TEST(PerformanceAnalyzer, MissingPreconnectOncePerHost) {
  PerformanceAnalyzer analyzer;
  // With these two steps off, and async, loading, srcset and dimensions set on the elements, the
  // preconnect issues are the only ones left to match.
  analyzer.check_caching = false;
  analyzer.check_compression = false;
  // The last argument gives the page the same host as i.png, which shows that the page's own host
  // is not exempt. Four absolute URLs name three hosts, with cdn.example used twice; the
  // preconnect link covers fonts.example, so two hosts remain.
  const auto issues = run_check(
      analyzer,
      page_html(
          R"(<link rel="preconnect" href="https://fonts.example"><link rel="dns-prefetch" )"
          R"(href="https://cdn.example">)",
          R"(<script src="https://cdn.example/a.js" async></script><script )"
          R"(src="https://cdn.example/b.js" async></script><img src="https://example.com/i.png" )"
          R"(loading="lazy" srcset="x" width="1" height="1"><img src="/j.png" )"
          R"(loading="lazy" srcset="x" width="1" height="1"><link rel="stylesheet" )"
          R"(media="all" href="https://fonts.example/f.css">)"),
      "https://example.com/");
  // Exactly two messages may come, in either order; the order of hosts is tested separately at the
  // end.
  EXPECT_THAT(
      messages_of(issues),
      UnorderedElementsAre("Missing preconnect hints for critical domains: cdn.example - Add <link "
                           "rel=\"preconnect\" href=\"https://cdn.example\" crossorigin>",
                           "Missing preconnect hints for critical domains: example.com - Add <link "
                           "rel=\"preconnect\" href=\"https://example.com\" crossorigin>"));
}

TEST(PerformanceAnalyzer, CriticalPathCountsTheBlockingResources) {
  PerformanceAnalyzer analyzer;
  // The five links are identical, so the count is of elements and not of distinct URLs.
  const auto issues = run_check(
      analyzer, page_html(testing::repeated("<link rel=stylesheet href=a.css media=all>", 5), ""));
  EXPECT_THAT(messages_of(issues),
              ::testing::Contains(
                  "Critical rendering path contains 5 blocking resources - Consider inlining "
                  "critical CSS, deferring non-critical JS, and reducing the number of "
                  "render-blocking resources"));
}

TEST(PerformanceResource, ReadsTheElement) {
  const auto document = base::html::Document::parse(
      R"(<script id=s src='\"/lib/jquery.min.js\"' async defer loading="Lazy"></script>)"
      R"(<link id=l href="/fontawesome.css"><img id=i>)");
  const auto element = [&](const char* id) {
    return *document.select_first(*base::html::Selector::parse(id));
  };
  const ResourceInfo script = performance_resource(element("#s"), "js");
  EXPECT_EQ(script.url, "/lib/jquery.min.js");
  EXPECT_EQ(script.kind, "js");
  EXPECT_TRUE(script.is_critical);
  EXPECT_TRUE(script.is_async);
  EXPECT_TRUE(script.is_defer);
  // The case of the attribute value is kept, so code that compares loading has to allow for it.
  EXPECT_EQ(script.loading, "Lazy");
  EXPECT_EQ(performance_resource(element("#l"), "css").url, "/fontawesome.css");
  EXPECT_TRUE(performance_resource(element("#l"), "css").is_critical);
  const ResourceInfo image = performance_resource(element("#i"), "img");
  EXPECT_EQ(image.url, "");
  // A missing loading attribute reads as eager, the HTML default, while a missing src reads as an
  // empty string.
  EXPECT_EQ(image.loading, "eager");
  EXPECT_FALSE(image.is_critical);
}

// The resources are read in step order (scripts, stylesheets, images, fonts), whatever their
// order in the page: the hosts they name come out in that order.
TEST(PerformanceAnalyzer, ReadsItsResourcesInStepOrder) {
  PerformanceAnalyzer analyzer;
  // The page holds the font first, then the stylesheet, script and image. Reading in page order
  // would give f, c, j, i instead of the expected j, c, i, f.
  const auto issues = run_check(
      analyzer, page_html(R"(<link rel="preload" as="font" href="https://f.example/f.woff2"><link )"
                          R"(rel="stylesheet" href="https://c.example/s.css"><script )"
                          R"(src="https://j.example/a.js"></script>)",
                          R"(<img src="https://i.example/i.png">)"));
  std::vector<std::string> hosts;
  for (const WarningOutput& issue : issues) {
    if (issue.key == "perf.missing_preconnect") hosts.push_back(issue.message);
  }
  // The colon and blank tie each match to the place where the message names its host, since the
  // host appears again in the suggested link.
  EXPECT_THAT(
      hosts, ElementsAre(::testing::HasSubstr(": j.example"), ::testing::HasSubstr(": c.example"),
                         ::testing::HasSubstr(": i.example"), ::testing::HasSubstr(": f.example")));
}

}  // namespace
}  // namespace tarvelin
