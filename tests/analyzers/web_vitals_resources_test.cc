// The resource budget checks of the web-vitals analyzer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "analyzers/analyzer_run.h"
#include "quarnel/analyzers/web_vitals_analyzer.h"

namespace tarvelin {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using testing::keys_of;
using testing::page_html;
using testing::repeated;
using testing::run_check;

constexpr std::string_view kPageUrl = "https://example.com/page";

// The keys of the budget checks' findings for the resources: the issues after the metrics'
// and before the page total.
std::vector<std::string> budget_keys(const WebVitalsAnalyzer& analyzer,
                                     const std::vector<WarningOutput>& issues) {
  // The sum serves as an index into the issue list, which works only while each metric issue
  // appears there exactly once and ahead of the resource findings. If a check starts adding issues
  // in front of the metrics', this offset has to change with it.
  std::size_t metric_issues = 0;
  for (const WebVitalMetric& metric : analyzer.metrics) metric_issues += metric.issues.size();
  std::vector<std::string> keys;
  for (std::size_t i = metric_issues; i < issues.size(); ++i) {
    // The page total is dropped by its key rather than by position, so a case with a very long
    // source can list just the findings of its own resource.
    if (issues[i].key != "web_vitals.total_page_size_exceeds") keys.push_back(*issues[i].key);
  }
  return keys;
}

// One row of a table: body is placed in the page's body, and keys lists the expected findings in
// order, with repeats, an empty list meaning none. The name becomes the suffix of the test's name,
// so it must be unique within its suite and hold only letters, digits and underscores.
struct BudgetCase {
  std::string name;
  std::string body;
  std::vector<std::string> keys;
};

// GoogleTest finds this overload through the argument's namespace. It keeps failure output to the
// case name, where the default printer would show the whole value, including bodies of up to
// 20,000 characters.
void PrintTo(const BudgetCase& c, std::ostream* os) { *os << c.name; }

// Each instantiation below runs under its own prefix, such as Scripts/ResourceBudgets. The plain
// tests that share the name form a separate suite and do not use this fixture.
class ResourceBudgets : public ::testing::TestWithParam<BudgetCase> {};

// A fresh analyzer runs for each case, so no records carry over from one to the next. Metric
// issues that a body also causes, such as an image without dimensions, are cut off by budget_keys
// and need no mention in the table.
TEST_P(ResourceBudgets, RecordTheirFindings) {
  WebVitalsAnalyzer analyzer;
  const auto issues = run_check(analyzer, page_html("", GetParam().body), kPageUrl);
  EXPECT_THAT(budget_keys(analyzer, issues), ElementsAreArray(GetParam().keys));
}

// Sources that pass every check of their kind but the one a case is about.
const std::string kGoodImage = R"(loading="lazy" srcset="a.webp 100w")";

// The size check works on the length of the source text, since nothing is fetched. The suffix
// .min.js is 7 characters, so 15,000 - 7 letters plus the suffix make exactly 15,000, the longest
// source that passes; one more letter gives the finding. The other cases keep async and a minified
// name wherever those are not the point, so that a single check fires.
INSTANTIATE_TEST_SUITE_P(
    Scripts, ResourceBudgets,
    ::testing::Values(
        // Present but empty async or defer attributes count.
        BudgetCase{"AsyncOrDeferOfAnyValue",
                   R"(<script src="a.min.js" async=""></script><script src="b.min.js" defer>)"
                   R"(</script>)",
                   {}},
        BudgetCase{"Blocking",
                   R"(<script src="a.min.js"></script>)",
                   {"web_vitals.script_missing_async_defer"}},
        BudgetCase{"NeedsBothDotsAroundMin",
                   R"(<script async src="app-min.js"></script><script async src="app.min">)"
                   R"(</script><script async src="appmin.js"></script>)",
                   {"web_vitals.script_not_minified", "web_vitals.script_not_minified",
                    "web_vitals.script_not_minified"}},
        // Relative paths and the page's own host are judged; other hosts, a www label
        // included, are not.
        BudgetCase{"OnlyTheSiteIsJudged",
                   R"(<script async src="js/app.js"></script><script async )"
                   R"(src="https://example.com/app.js"></script><script async )"
                   R"(src="https://www.example.com/app.js"></script><script async )"
                   R"(src="https://cdn.example/app.js"></script>)",
                   {"web_vitals.script_not_minified", "web_vitals.script_not_minified"}},
        BudgetCase{"SourceOf15000Bytes",
                   R"(<script async src=")" + repeated("a", 15'000 - 7) + R"(.min.js"></script>)",
                   {}},
        BudgetCase{"SourceOf15001Bytes",
                   R"(<script async src=")" + repeated("a", 15'001 - 7) + R"(.min.js"></script>)",
                   {"web_vitals.script_size_exceeds"}}),
    [](const auto& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    Stylesheets, ResourceBudgets,
    ::testing::Values(
        BudgetCase{"Passing", R"(<link rel="stylesheet" href="a.min.css" media="all">)", {}},
        // Without an href there is nothing to judge for minification.
        BudgetCase{
            "NoHrefNoMedia", R"(<link rel="stylesheet">)", {"web_vitals.stylesheet_missing_media"}},
        BudgetCase{"NotMinified",
                   R"(<link rel="stylesheet" href="/site.css" media="screen">)",
                   {"web_vitals.stylesheet_not_minified"}},
        BudgetCase{"HrefOf10001Bytes",
                   R"(<link rel="stylesheet" media="all" href="https://cdn.example/)" +
                       repeated("a", 10'001 - 20) + R"(">)",
                   {"web_vitals.stylesheet_size_exceeds"}}),
    [](const auto& info) { return info.param.name; });

// The suffix .webp is 5 characters, so 20,001 - 5 letters make a source of 20,001. In the eager
// case the source already has a modern format, and the value LAZY does not count as lazy, so the
// loading and srcset findings both appear, in that order. An image with only a srcset yields
// nothing, even though it lacks lazy loading.
INSTANTIATE_TEST_SUITE_P(
    Images, ResourceBudgets,
    ::testing::Values(
        BudgetCase{"Passing", R"(<img src="a.avif" )" + kGoodImage + ">", {}},
        // The whole source is compared, case and query included.
        BudgetCase{"FormatIsCaseSensitive",
                   R"(<img src="photo.WEBP" )" + kGoodImage + R"(><img src="photo.webp?x" )" +
                       kGoodImage + ">",
                   {"web_vitals.image_modern_format", "web_vitals.image_modern_format"}},
        BudgetCase{"EagerWithoutSrcset",
                   R"(<img src="a.webp" loading="LAZY">)",
                   {"web_vitals.image_missing_lazy_loading", "web_vitals.image_missing_srcset"}},
        BudgetCase{"SourceOf20001Bytes",
                   R"(<img src=")" + repeated("a", 20'001 - 5) + R"(.webp" )" + kGoodImage + ">",
                   {"web_vitals.image_size_exceeds"}},
        BudgetCase{"ImageWithoutSourceIsNoResource", R"(<img srcset="a.jpg 1w">)", {}}),
    [](const auto& info) { return info.param.name; });

// The suffix .woff2 is 6 characters, so 4,995 letters give an href of 5,001. Without an href the
// crossorigin check still applies, but there is no format to judge.
INSTANTIATE_TEST_SUITE_P(
    Fonts, ResourceBudgets,
    ::testing::Values(
        // The WOFF2 test ignores case, query and fragment.
        BudgetCase{"Woff2WithQuery",
                   R"(<link rel="preload" as="font" href="f.WOFF2?v=1#x" crossorigin>)",
                   {}},
        BudgetCase{
            "NoHref", R"(<link rel="preload" as="font">)", {"web_vitals.font_missing_crossorigin"}},
        BudgetCase{"Woff",
                   R"(<link rel="preload" as="font" href="f.woff" crossorigin>)",
                   {"web_vitals.font_not_woff2"}},
        BudgetCase{"HrefOf5001Bytes",
                   R"(<link rel="preload" as="font" crossorigin href=")" + repeated("a", 4'995) +
                       R"(.woff2">)",
                   {"web_vitals.font_size_exceeds"}}),
    [](const auto& info) { return info.param.name; });

// The page puts the font first and splits the scripts between head and body, so the expected list
// can only come from passes grouped by kind, not from document order. Sizes follow from the source
// lengths: a.js has 4 characters and is recorded as 4 and later as 40, s.css has 5 and gives 50,
// f.woff2 has 7 and gives 70.
TEST(ResourceBudgets, RecordsFollowThePasses) {
  WebVitalsAnalyzer analyzer;
  run_check(analyzer,
            page_html(R"(<link rel="preload" as="font" href="f.woff2"><script src="a.js">)"
                      R"(</script><link rel="stylesheet" href="s.css">)",
                      R"(<img src="i.png"><script src="b.js"></script>)"),
            kPageUrl);
  std::vector<std::pair<std::string, std::uint64_t>> records;
  for (const VitalsResource& resource : analyzer.resources) {
    records.emplace_back(resource.resource_type, resource.size);
  }
  // The load estimate's scripts at their length, then one pass per kind at ten times it.
  EXPECT_THAT(records, ElementsAre(std::pair<std::string, std::uint64_t>{"script", 4},
                                   std::pair<std::string, std::uint64_t>{"script", 4},
                                   std::pair<std::string, std::uint64_t>{"script", 40},
                                   std::pair<std::string, std::uint64_t>{"script", 40},
                                   std::pair<std::string, std::uint64_t>{"stylesheet", 50},
                                   std::pair<std::string, std::uint64_t>{"image", 50},
                                   std::pair<std::string, std::uint64_t>{"font", 70}));
}

// A script's source counts eleven times its length in the page total: once from the load
// estimate's record and ten times from the budget pass.
TEST(ResourceBudgets, PageTotalCountsScriptsElevenTimes) {
  for (const auto& [length, fires] : {std::pair{145'454u, false}, std::pair{145'455u, true}}) {
    WebVitalsAnalyzer analyzer;
    const auto issues = run_check(analyzer,
                                  page_html("", R"(<script async src="https://cdn.example/)" +
                                                    repeated("a", length - 20) + R"("></script>)"),
                                  kPageUrl);
    // Filtering by key leaves out the page's other findings, and ElementsAre then requires the
    // total to be reported exactly once.
    std::vector<std::string> messages;
    for (const WarningOutput& issue : issues) {
      if (issue.key == "web_vitals.total_page_size_exceeds") messages.push_back(issue.message);
    }
    if (fires) {
      EXPECT_THAT(messages, ElementsAre("Total page resource size (1600005 bytes) exceeds "
                                        "recommended threshold"));
    } else {
      EXPECT_THAT(messages, IsEmpty()) << length;
    }
  }
}

TEST(ResourceBudgets, TotalJavaScriptSizeIsTheSumOfSources) {
  // Here each source counts once: 800,000 + 800,000 is 1,600,000 and passes, and one extra
  // character makes 1,600,001 and fires. The limit itself is therefore still allowed.
  for (const auto& [extra, fires] : {std::pair{0u, false}, std::pair{1u, true}}) {
    WebVitalsAnalyzer analyzer;
    // The finding must appear even with the resource checks off, so the sum cannot depend on the
    // budget passes or their tenfold sizes.
    analyzer.check_resources = false;
    const auto issues =
        run_check(analyzer, page_html("", "<script async src=" + repeated("a", 800'000) +
                                              "></script><script async src=" +
                                              repeated("b", 800'000 + extra) + "></script>"));
    if (fires) {
      EXPECT_THAT(keys_of(issues), ::testing::Contains("web_vitals.total_js_size_exceeds"));
      EXPECT_THAT(testing::messages_of(issues),
                  ::testing::Contains("Total JavaScript size (1600001 bytes) exceeds recommended "
                                      "threshold"));
    } else {
      EXPECT_THAT(keys_of(issues),
                  ::testing::Not(::testing::Contains("web_vitals.total_js_size_exceeds")));
    }
  }
}

// Both images report their issue and keep their records and recommendations; the page keeps
// the message once.
TEST(ResourceBudgets, SameSourceTwiceKeepsBothRecords) {
  WebVitalsAnalyzer analyzer;
  const auto issues = run_check(
      analyzer,
      page_html("", R"(<img src="a.webp" loading="lazy"><img src="a.webp" loading="lazy">)"),
      kPageUrl);
  EXPECT_THAT(budget_keys(analyzer, issues),
              ElementsAre("web_vitals.image_missing_srcset", "web_vitals.image_missing_srcset"));
  // Without scripts the load estimate adds no records, so the two here are the image pass's own.
  // The assertion also guards the indexing that follows.
  ASSERT_EQ(analyzer.resources.size(), 2u);
  EXPECT_EQ(analyzer.resources[0], analyzer.resources[1]);
  const std::vector<std::string>& recommendations = analyzer.recommendations;
  // The metrics may have added recommendations earlier, so only the last two are compared; this
  // check keeps end() - 2 within the vector.
  ASSERT_GE(recommendations.size(), 2u);
  // The parentheses matter: with braces, std::vector would deduce a list of two iterators instead
  // of copying the range.
  EXPECT_THAT(std::vector(recommendations.end() - 2, recommendations.end()),
              ::testing::Each("Optimize image resource: Image missing srcset attribute for "
                              "responsive loading: a.webp"));
}

TEST(ResourceBudgets, PageWithoutResourcesRecordsNothing) {
  WebVitalsAnalyzer analyzer;
  run_check(analyzer, page_html("<title>x</title>", "<p>text</p>"));
  EXPECT_THAT(analyzer.resources, IsEmpty());
}

TEST(IsExternalUrl, OnlyAbsoluteReferencesToAnotherHost) {
  WebVitalsAnalyzer analyzer;
  // This must run before page_url is set, because it checks that an absolute URL counts as
  // external while there is no page host to compare with.
  EXPECT_TRUE(analyzer.is_external_url("https://example.com/a.js")) << "no page URL yet";
  analyzer.page_url = "https://Example.com/page";
  struct Case {
    std::string_view reference;
    bool external;
  };
  for (const Case& c :
       {Case{"https://example.com/a.js", false}, Case{"http://EXAMPLE.com:8080/a.js", false},
        Case{"https://www.example.com/a.js", true}, Case{"https://cdn.example/a.js", true},
        Case{"//cdn.example/a.js", false}, Case{"HTTPS://cdn.example/a.js", false},
        Case{"http://", true}, Case{"http://[", true}, Case{"ftp://cdn.example/a.js", false},
        Case{"js/a.js", false}}) {
    EXPECT_EQ(analyzer.is_external_url(c.reference), c.external) << c.reference;
  }
  // A page URL that yields no host behaves like an unset one: the same reference that was internal
  // above is external again.
  analyzer.page_url = "not a url";
  EXPECT_TRUE(analyzer.is_external_url("https://example.com/a.js"));
}

}  // namespace
}  // namespace tarvelin
