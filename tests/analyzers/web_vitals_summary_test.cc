/*
 * Checks how the state an analyzer run leaves behind becomes a score, a list of metrics and a list
 * of recommendations. The tests either fill a WebVitalsAnalyzer's metrics by hand or let run_check
 * analyze a page into it, and then pass that state to summarize_web_vitals. The run has to come
 * first, since the summary only reads what is already there. Handmade states pin down the score
 * arithmetic, while analyzed pages pin down the wording and order of the recommendations.
 */
#include "quarnel/analyzers/web_vitals_summary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analyzers/analyzer_run.h"

namespace tarvelin {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::page_html;
using testing::run_check;
using ::testing::UnorderedElementsAre;

// The measured value stays 0.0 whatever the rating, so the score cases show that the rating alone
// decides the deduction.
WebVitalMetric metric(std::string name, VitalRating rating,
                      std::vector<WarningOutput> issues = {}) {
  return WebVitalMetric{std::move(name), 0.0, rating, std::move(issues)};
}

TEST(SummarizeWebVitals, EmptyStateScoresFull) {
  const WebVitalsSummary summary = summarize_web_vitals(WebVitalsAnalyzer{});
  EXPECT_EQ(summary.score, 100.0);
  EXPECT_THAT(summary.metrics, IsEmpty());
  EXPECT_THAT(summary.recommendations, IsEmpty());
}

TEST(SummarizeWebVitals, ScoreLosesTenOrTwentyPerMetricAndStopsAtZero) {
  struct Case {
    std::vector<VitalRating> ratings;
    double score;
  };
  using enum VitalRating;
  // Needs improvement costs 10 and poor costs 20: three of the first and one of the second leave
  // 100 - 30 - 20 = 50. The last row would lose 110, so it shows the score held at zero instead of
  // going to -10.
  for (const Case& c : {Case{{kGood, kGood, kGood}, 100},
                        Case{{kNeedsImprovement, kNeedsImprovement, kNeedsImprovement, kPoor}, 50},
                        Case{{kPoor, kPoor, kPoor, kPoor, kPoor, kNeedsImprovement}, 0}}) {
    WebVitalsAnalyzer state;
    for (std::size_t i = 0; i < c.ratings.size(); ++i) {
      state.metrics.push_back(metric("metric " + std::to_string(i), c.ratings[i]));
    }
    const WebVitalsSummary summary = summarize_web_vitals(state);
    EXPECT_EQ(summary.score, c.score);
    EXPECT_EQ(summary.metrics.size(), c.ratings.size());
  }
}

// The minimal page: First Contentful Paint needs improvement, all else is good.
TEST(SummarizeWebVitals, MinimalPageScoresNinety) {
  WebVitalsAnalyzer state;
  run_check(state, "<html><head></head><body></body></html>");
  const WebVitalsSummary summary = summarize_web_vitals(state);
  EXPECT_EQ(summary.score, 90.0);
  // Metrics rated good are listed too, though only the one that needs improvement gives a
  // recommendation.
  EXPECT_EQ(summary.metrics.size(), 5u);
  EXPECT_THAT(summary.recommendations,
              ElementsAre("Improve First Contentful Paint metric: No critical CSS found for "
                          "above-the-fold content, Missing preconnect hints for critical domains"));
}

// Metric recommendations come first, in an order the summary fixes but callers must not rely
// on; then one per resource with findings, in the order of the passes.
TEST(SummarizeWebVitals, RecommendsMetricsThenResources) {
  WebVitalsAnalyzer state;
  // The image passes its format, loading and srcset checks, so it appears only under layout shift,
  // for its missing dimensions, and gets no resource recommendation.
  run_check(state, page_html(R"(<script src="app.js" async></script>)",
                             R"(<img src="a.webp" loading="lazy" srcset="a.webp 1w">)"
                             R"(<div data-src="x"></div>)"));
  const WebVitalsSummary summary = summarize_web_vitals(state);
  // Both the iterator range and the index 3 below rely on this count.
  ASSERT_EQ(summary.recommendations.size(), 4u);
  const std::vector<std::string> metrics(summary.recommendations.begin(),
                                         summary.recommendations.begin() + 3);
  EXPECT_THAT(metrics,
              UnorderedElementsAre(
                  "Improve First Contentful Paint metric: No critical CSS found for "
                  "above-the-fold content, Missing preconnect hints for critical domains",
                  "Improve Cumulative Layout Shift metric: Image missing explicit dimensions may "
                  "cause layout shifts: a.webp, Asynchronously loaded resource missing "
                  "loading='lazy' attribute",
                  "Improve Total Blocking Time metric: Found 1 third-party scripts: app.js"));
  // The load estimate's record of the script has no findings and recommends nothing.
  EXPECT_EQ(summary.recommendations[3],
            "Optimize script resource: Script may not be minified: app.js");
  // The three metrics above cost 10 each; the script's own finding takes nothing off the score.
  EXPECT_EQ(summary.score, 70.0);
}

// A blocking time over the poor threshold rates the metric poor without an issue; a resource
// recommendation joins all its findings.
TEST(SummarizeWebVitals, MetricWithoutIssuesStillRecommendsByRating) {
  WebVitalsAnalyzer state;
  // Set before the run, which has to keep this value, as the page has no script that could add
  // blocking time.
  state.estimated_blocking_time = 700.0;
  state.check_layout_shift = false;
  run_check(state,
            page_html(R"(<style>.hero{}</style><link rel="preload" as="font" href="f.ttf">)", ""));
  // The .hero style settles the critical CSS issue, leaving only the preconnect hint. With no
  // issues to join, the blocking time text ends right after its colon and space, and that trailing
  // space is part of the expected string.
  EXPECT_THAT(summarize_web_vitals(state).recommendations,
              ElementsAre("Improve First Contentful Paint metric: Missing preconnect hints for "
                          "critical domains",
                          "Improve Total Blocking Time metric: ",
                          "Optimize font resource: Font preload missing crossorigin attribute, "
                          "Font not using optimal WOFF2 compression format"));
}

}  // namespace
}  // namespace tarvelin
