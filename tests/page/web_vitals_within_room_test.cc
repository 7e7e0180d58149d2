// The web-vitals and performance checks build their results within the room the page's stored
// result has: what the page keeps is exactly what fitting their full lists keeps, while a page
// with an entry per element never holds more of them than it can keep.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "base/html/document.h"
#include "base/url.h"
#include "page/offline_page_analyzer.h"
#include "quarnel/analyzers/performance_analyzer.h"
#include "quarnel/analyzers/run_on_document.h"
#include "quarnel/analyzers/web_vitals_analyzer.h"
#include "quarnel/analyzers/web_vitals_summary.h"
#include "quarnel/page/analyzer_registry.h"
#include "quarnel/page/page_analyzer_factory.h"
#include "quarnel/page/page_analyzer_issues.h"
#include "quarnel/page/section_fitting.h"
#include "quarnel/page_facts/page_facts.h"
#include "quarnel/page_result/stored_size.h"

namespace tarvelin {
namespace {

constexpr std::string_view kUrl = "https://example.com/page";

const base::Url& page_url() {
  static const base::Url url = *base::Url::parse(kUrl);
  return url;
}

template <typename Unit>
std::string repeated(std::size_t times, Unit unit) {
  std::string text;
  for (std::size_t n = 0; n < times; ++n) text += unit(n);
  return text;
}

struct PageCase {
  std::string name;
  std::string html;
};

void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

const std::vector<PageCase>& pages() {
  static const std::vector<PageCase> built = {
      {"Ordinary",
       R"(<html><head><title>Tools</title><script src="/js/app.js"></script>)"
       R"(<link rel="stylesheet" href="/s.css"><link rel="preload" as="font" href="/f.ttf">)"
       R"(<script src="https://cdn.example/jquery.js"></script></head><body><h1>Tools</h1>)"
       R"(<img src="/img/rake.png" width="10"><script>for (;;) {}</script></body></html>)"},
      {"Images",
       "<html><body>" +
           repeated(3'000,
                    [](std::size_t n) { return "<img src=/i/" + std::to_string(n) + ".png>"; }) +
           "</body></html>"},
      {"Scripts", "<html><body>" +
                      repeated(3'000,
                               [](std::size_t n) {
                                 return "<script src=" + std::to_string(n) + ".js></script>";
                               }) +
                      "</body></html>"},
      // One render-blocking-resources issue names every resource: longer than any room here.
      {"BlockingScriptsAndStylesheets",
       "<html><head>" +
           repeated(1'500,
                    [](std::size_t n) {
                      const std::string id = std::to_string(n);
                      return "<script src=/s/" + id + ".js></script><link rel=stylesheet href=/c/" +
                             id + ".css>";
                    }) +
           "</head><body><p>Text</p></body></html>"},
      // Three metrics with an issue per script, all of one text each.
      {"InlineScripts", "<html><body>" +
                            repeated(2'000,
                                     [](std::size_t) {
                                       return std::string(
                                           "<script>for (;;) document.write(1)</script>");
                                     }) +
                            "</body></html>"},
  };
  return built;
}

// The page's budget, with only `left` bytes of the whole left when given.
OutputBudget page_budget(const std::string& html, std::optional<std::uint64_t> left) {
  OutputBudget budget(html.size());
  if (left) budget.charge((1u << 20) + 4 * html.size() - *left);
  return budget;
}

// Rooms from none to more than any of the pages needs, the page's own last.
const std::vector<std::optional<std::uint64_t>> kRooms = {0,      150,     2'000,
                                                          20'000, 200'000, std::nullopt};

// The stored web-vitals section of a page fitted to `budget`, with the issues of the run.
struct FittedWebVitals {
  std::map<std::string, WebVitalMetric> metrics;
  std::vector<std::string> recommendations;
  std::vector<WarningOutput> issues;
};

// Runs the estimates within the budget's room when `bounded`, else with no bound, and fits
// their lists to the budget as the page analysis does.
FittedWebVitals fitted_web_vitals(const base::html::Document& document, OutputBudget& budget,
                                  bool bounded) {
  const PageFacts facts(document, bounded ? &budget : nullptr);
  const std::uint64_t room = budget.room(OutputSection::kWebVitals);
  WebVitalsAnalyzer analyzer;
  FittedWebVitals fitted;
  IssueList issues(fitted.issues);
  EXPECT_FALSE(analyzer.check(facts, page_url(), issues));
  if (bounded) {
    // Each list holds no more than the room; the rest is only counted.
    for (const WebVitalMetric& metric : analyzer.metrics) {
      std::uint64_t built = 0;
      for (const WarningOutput& issue : metric.issues) built += stored_size(issue);
      EXPECT_LE(built, room) << metric.name;
    }
    std::uint64_t built = 0;
    for (const std::string& text : analyzer.recommendations) built += stored_string_size(text);
    EXPECT_LE(built, room);
  }
  WebVitalsSummary summary = summarize_web_vitals(std::move(analyzer));
  fit_web_vitals(budget, summary.metrics, summary.recommendations,
                 summary.recommendations_not_built);
  fitted.metrics = std::move(summary.metrics);
  fitted.recommendations = std::move(summary.recommendations);
  return fitted;
}

class WebVitalsWithinRoom : public ::testing::TestWithParam<PageCase> {};

TEST_P(WebVitalsWithinRoom, WebVitalsSectionIsWhatFittingTheFullListsKeeps) {
  const base::html::Document document = base::html::Document::parse(GetParam().html);
  for (const std::optional<std::uint64_t>& left : kRooms) {
    SCOPED_TRACE(left ? std::to_string(*left) : "the page's room");
    OutputBudget full_budget = page_budget(GetParam().html, left);
    OutputBudget bounded_budget = full_budget;
    const FittedWebVitals full = fitted_web_vitals(document, full_budget, false);
    const FittedWebVitals bounded = fitted_web_vitals(document, bounded_budget, true);
    EXPECT_EQ(bounded.metrics, full.metrics);
    EXPECT_EQ(bounded.recommendations, full.recommendations);
    EXPECT_EQ(bounded_budget.left_out(), full_budget.left_out());
    EXPECT_EQ(bounded_budget.room(OutputSection::kWebVitals),
              full_budget.room(OutputSection::kWebVitals));
    // The issues go out whole, for the category's check.
    EXPECT_EQ(bounded.issues, full.issues);
  }
}

// The page's issue list as the merge makes it from the web-vitals check's issues, the room of
// the list shrinking by `between` bytes after the page's own run (for the checks before it).
struct MergedIssues {
  std::vector<WarningOutput> warnings;
  std::vector<std::pair<std::string_view, std::size_t>> left_out;
  bool held_all = true;
};

// The whole list of an unbounded run, merged.
MergedIssues merged_full_list(const base::html::Document& document, OutputBudget budget,
                              std::uint64_t between) {
  WebVitalsAnalyzer check;
  AnalyzerResult found = run_on_document(check, document, page_url());
  budget.charge(between);
  MergedIssues merged;
  IssueMerge merge(merged.warnings, budget);
  merge.merge(std::get<std::vector<WarningOutput>>(std::move(found)));
  merged.left_out = budget.left_out();
  return merged;
}

// The page analysis's way: the run's issues held within the room, then handed over by the
// category's check.
MergedIssues merged_held_issues(const base::html::Document& document, OutputBudget budget,
                                std::uint64_t between) {
  const PageFacts facts(document, &budget);
  HeldIssues held(facts.room(OutputSection::kIssues));
  EXPECT_FALSE(WebVitalsAnalyzer().check(facts, page_url(), held));
  MergedIssues merged;
  merged.held_all = held.complete();
  budget.charge(between);
  const AnalyzerSettings settings = AnalyzerSettings::defaults();
  const std::unique_ptr<Analyzer> check =
      create_page_check(AnalyzerKind::kWebVitals, {kUrl, settings, &held, &budget});
  IssueMerge merge(merged.warnings, budget);
  EXPECT_FALSE(check->check(facts, page_url(), merge));
  merged.left_out = budget.left_out();
  return merged;
}

TEST_P(WebVitalsWithinRoom, WebVitalsIssuesReachThePageAsTheFullListWould) {
  const base::html::Document document = base::html::Document::parse(GetParam().html);
  for (const std::optional<std::uint64_t>& left : kRooms) {
    for (const std::uint64_t between : {0, 1'000, 100'000}) {
      SCOPED_TRACE((left ? std::to_string(*left) : "the page's room") + ", less " +
                   std::to_string(between));
      const OutputBudget budget = page_budget(GetParam().html, left);
      const MergedIssues full = merged_full_list(document, budget, between);
      const MergedIssues held = merged_held_issues(document, budget, between);
      EXPECT_EQ(held.warnings, full.warnings);
      EXPECT_EQ(held.left_out, full.left_out);
      // In its own room, an ordinary page's issues are held; those of the others overflow it,
      // and the check finds them again.
      if (!left) {
        EXPECT_EQ(held.held_all, GetParam().name == "Ordinary");
      }
    }
  }
}

TEST_P(WebVitalsWithinRoom, PerformanceIssuesReachThePageAsTheFullListWould) {
  const base::html::Document document = base::html::Document::parse(GetParam().html);
  for (const std::optional<std::uint64_t>& left : kRooms) {
    SCOPED_TRACE(left ? std::to_string(*left) : "the page's room");
    OutputBudget full_budget = page_budget(GetParam().html, left);
    OutputBudget streamed_budget = full_budget;
    std::vector<WarningOutput> full;
    PerformanceAnalyzer unstreamed;
    IssueMerge(full, full_budget)
        .merge(std::get<std::vector<WarningOutput>>(
            run_on_document(unstreamed, document, page_url())));
    std::vector<WarningOutput> streamed;
    IssueMerge merge(streamed, streamed_budget);
    EXPECT_FALSE(
        PerformanceAnalyzer().check(PageFacts(document, &streamed_budget), page_url(), merge));
    EXPECT_EQ(streamed, full);
    EXPECT_EQ(streamed_budget.left_out(), full_budget.left_out());
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, WebVitalsWithinRoom, ::testing::ValuesIn(pages()),
                         [](const auto& info) { return info.param.name; });

// In its own room, a page of images keeps the first of its layout-shift issues and counts the
// rest without building them.
TEST(WebVitalsWithinRoom, ImagePageCountsWhatItDoesNotBuild) {
  const std::string& html = pages()[1].html;
  const base::html::Document document = base::html::Document::parse(html);
  OutputBudget budget(html.size());
  const PageFacts facts(document, &budget);
  WebVitalsAnalyzer analyzer;
  std::vector<WarningOutput> issues;
  IssueList list(issues);
  ASSERT_FALSE(analyzer.check(facts, page_url(), list));
  const auto cls =
      std::find_if(analyzer.metrics.begin(), analyzer.metrics.end(),
                   [](const auto& metric) { return metric.name == "Cumulative Layout Shift"; });
  ASSERT_NE(cls, analyzer.metrics.end());
  EXPECT_EQ(cls->rating, VitalRating::kPoor);
  EXPECT_GT(cls->issues.size(), 0u);
  EXPECT_EQ(cls->issues.size() + cls->issues_not_built, 3'000u);
  EXPECT_GT(cls->issues_not_built, 0u);
  // The metric's recommendation would name every image: it is counted, not built, and so is
  // every one after it.
  EXPECT_GT(analyzer.recommendations_not_built, 3'000u);
}

// An ordinary page's web-vitals fields are those of the estimates with no bound, and nothing
// is left out.
TEST(WebVitalsWithinRoom, OrdinaryPageKeepsEverything) {
  const std::string& html = pages()[0].html;
  auto settings = std::make_shared<AnalyzerSettings>(AnalyzerSettings::defaults());
  settings->disable_external_links = true;
  PageAnalyzer page = offline_page_analyzer(kUrl, settings);
  ASSERT_TRUE(analyze_page_content(page, html, {}));
  WebVitalsAnalyzer unbounded;
  const AnalyzerResult issues =
      run_on_document(unbounded, base::html::Document::parse(html), page_url());
  const WebVitalsSummary summary = summarize_web_vitals(std::move(unbounded));
  EXPECT_EQ(page.web_vitals_metrics, summary.metrics);
  EXPECT_EQ(page.web_vitals_recommendations, summary.recommendations);
  EXPECT_EQ(page.web_vitals_score, summary.score);
  EXPECT_TRUE(page.output_budget.left_out().empty());
  for (const WarningOutput& issue : std::get<std::vector<WarningOutput>>(issues)) {
    EXPECT_TRUE(
        std::any_of(page.warnings.begin(), page.warnings.end(),
                    [&](const WarningOutput& kept) { return kept.message == issue.message; }))
        << issue.message;
  }
}

}  // namespace
}  // namespace tarvelin
