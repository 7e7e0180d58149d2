// The web-vitals, performance and mobile checks inside the page pipeline: the page's
// web-vitals fields, the category gates, the XML path and which key keeps a shared message.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "quarnel/page/page_analyzer.h"
#include "quarnel/page/page_output_assembly.h"

namespace tarvelin {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// Each id is a position in the category set, so custom({10, 17}) turns on those two and nothing
// else. The empty last set means that no category is taken away again.
CategoryFilter custom(std::initializer_list<AnalyzerCategory> ids) {
  CategoryFilter::CategorySet enabled;
  for (AnalyzerCategory id : ids) enabled.set(id);
  return CategoryFilter(AuditProfile::kCustom, enabled, CategoryFilter::CategorySet());
}

// Runs the whole pipeline on one page and hands the finished analyzer back by value, so tests only
// read results. Failures are reported with EXPECT because the function returns a value.
PageAnalyzer analyzed(std::string_view html, CategoryFilter filter,
                      std::string_view url = "https://example.com/page",
                      const http::HeaderMap& headers = {}) {
  auto settings = std::make_shared<AnalyzerSettings>(AnalyzerSettings::defaults());
  settings->category_filter = filter;
  settings->disable_external_links = true;
  auto analyzer =
      PageAnalyzer::create(url, "https://example.com", true, true, "utf-8", std::move(settings));
  EXPECT_TRUE(analyzer.ok());
  EXPECT_TRUE(analyze_page_content(*analyzer, html, headers));
  return std::move(analyzer).value();
}

// The keys of the page's issues that begin with `prefix`.
std::vector<std::string> keys_with(const PageAnalyzer& page, std::string_view prefix) {
  std::vector<std::string> keys;
  for (const WarningOutput& issue : page.warnings) {
    if (issue.key && issue.key->starts_with(prefix)) keys.push_back(*issue.key);
  }
  return keys;
}

// The key under which the page kept a message.
std::optional<std::string> key_of_message(const PageAnalyzer& page, std::string_view message) {
  for (const WarningOutput& issue : page.warnings) {
    if (issue.message == message) return issue.key;
  }
  return std::nullopt;
}

// Each element gives a check something to report: the script in the head has no preload hint, the
// font preload lacks crossorigin, the image has no dimensions and the two links stand close
// together. Several tests depend on these exact addresses, so a change here means changing the
// expected messages too.
constexpr std::string_view kPage =
    R"(<html><head><title>Tools</title><script src="/js/app.js"></script>)"
    R"(<link rel="preload" as="font" href="/f.woff2"></head><body>)"
    R"(<a href="/a">a</a> <a href="/b">b</a><img src="/img/rake.png"></body></html>)";

// The web-vitals fields are filled on every profile, while the issues depend on categories. The
// full and the critical profile must therefore agree on the metrics, the score and the
// recommendations.
TEST(PageTechnicalChecks, MetricsScoreAndRecommendationsWhateverTheCategories) {
  for (const CategoryFilter& filter :
       {CategoryFilter(AuditProfile::kFull), CategoryFilter(AuditProfile::kCritical)}) {
    const PageAnalyzer page = analyzed(kPage, filter);
    std::vector<std::string> names;
    for (const auto& [name, metric] : page.web_vitals_metrics) names.push_back(name);
    // The match is exact and ordered: the metrics come out sorted by name, which is also the order
    // in which the output can be compared.
    EXPECT_THAT(
        names, ElementsAre("Cumulative Layout Shift", "First Contentful Paint", "First Input Delay",
                           "Time to Interactive", "Total Blocking Time"));
    // First Input Delay, Cumulative Layout Shift and First Contentful Paint need improvement.
    EXPECT_EQ(page.web_vitals_score, 70.0);
    EXPECT_THAT(page.web_vitals_recommendations, Contains("Optimize font resource: Font preload "
                                                          "missing crossorigin attribute"));
  }
}

// Category 17 gates web vitals, 10 performance and 13 mobile. The page triggers all three checks,
// so comparing "has issues" with the flag tests both directions: a check that is on must report
// and one that is off must stay silent.
TEST(PageTechnicalChecks, CategoriesGateTheIssues) {
  struct Case {
    CategoryFilter filter;
    bool web_vitals;
    bool performance;
    bool mobile;
  };
  for (const Case& c :
       {Case{CategoryFilter(AuditProfile::kFull), true, true, true},
        Case{CategoryFilter(AuditProfile::kStandard), false, false, false},
        Case{custom({17}), true, false, false}, Case{custom({10}), false, true, false},
        Case{custom({13}), false, false, true}}) {
    const PageAnalyzer page = analyzed(kPage, c.filter);
    EXPECT_EQ(!keys_with(page, "web_vitals.").empty(), c.web_vitals);
    EXPECT_EQ(!keys_with(page, "perf.").empty(), c.performance);
    EXPECT_EQ(!keys_with(page, "mobile.").empty(), c.mobile);
  }
}

// The registry runs the performance check before the web-vitals check, so a message both
// report stays under the performance key; without that check the web-vitals key shows.
TEST(PageTechnicalChecks, EarlierCheckKeepsASharedMessage) {
  constexpr std::string_view kDimensions =
      "Image missing explicit dimensions may cause layout shifts: /img/rake.png";
  constexpr std::string_view kCrossorigin = "Font preload missing crossorigin attribute";
  constexpr std::string_view kPreloadHint = "Consider adding preload hint for script: /js/app.js";
  // With every category on, both checks report the two messages. The merge keeps the first copy,
  // so the performance keys win.
  const PageAnalyzer full = analyzed(kPage, CategoryFilter(AuditProfile::kFull));
  EXPECT_EQ(key_of_message(full, kDimensions), "perf.image_dimensions");
  EXPECT_EQ(key_of_message(full, kCrossorigin), "perf.font_crossorigin");
  // With 17 alone the performance check does not run, so the same messages arrive from the
  // web-vitals check and carry its keys.
  const PageAnalyzer vitals = analyzed(kPage, custom({17}));
  EXPECT_EQ(key_of_message(vitals, kDimensions), "web_vitals.image_missing_dimensions");
  EXPECT_EQ(key_of_message(vitals, kCrossorigin), "web_vitals.font_missing_crossorigin");
  // The JavaScript check shares the script's preload text; with its category off the
  // performance key shows.
  const PageAnalyzer performance = analyzed(kPage, custom({10, 17}));
  EXPECT_EQ(key_of_message(performance, kPreloadHint), "perf.script_preload_hint");
  EXPECT_EQ(key_of_message(performance, kDimensions), "perf.image_dimensions");
}

// Per-element issues with one text reach the page once.
TEST(PageTechnicalChecks, RepeatedMessagesAreKeptOnce) {
  // The helper does not remove duplicates, so a second touch-target issue would make the list
  // longer and fail the match.
  const PageAnalyzer page = analyzed(kPage, custom({13}));
  EXPECT_THAT(keys_with(page, "mobile.touch_target_spacing"),
              ElementsAre("mobile.touch_target_spacing"));
}

// The full profile has all three categories on, so the missing issues can only come from the XML
// path. The metrics are still computed for such a page and give a score above zero.
TEST(PageTechnicalChecks, XmlPageGetsOnlyItsWebVitalsFields) {
  const PageAnalyzer page = analyzed(
      R"(<?xml version="1.0"?><urlset><url><loc>https://example.com/</loc></url></urlset>)",
      CategoryFilter(AuditProfile::kFull), "https://example.com/sitemap.xml");
  // Asserted first, because the empty issue lists below would say nothing about XML if the page
  // had been taken for HTML.
  ASSERT_TRUE(page.is_xml);
  EXPECT_FALSE(page.web_vitals_metrics.empty());
  EXPECT_GT(page.web_vitals_score, 0.0);
  EXPECT_THAT(keys_with(page, "web_vitals."), IsEmpty());
  EXPECT_THAT(keys_with(page, "perf."), IsEmpty());
  EXPECT_THAT(keys_with(page, "mobile."), IsEmpty());
}

TEST(PageTechnicalChecks, PageOutputCarriesTheWebVitalsSections) {
  const PageAnalyzer page = analyzed(kPage, CategoryFilter(AuditProfile::kFull));
  const nlohmann::ordered_json json = nlohmann::ordered_json::parse(page_output_json(page));
  EXPECT_EQ(json["web_vitals_score"], 70.0);
  // Metrics are keyed by name and repeat that name inside. The value is 0.0 while the rating is
  // NeedsImprovement, so the rating follows from the issues found on the page and not from a
  // measured time.
  const auto& fcp = json["web_vitals_metrics"]["First Contentful Paint"];
  EXPECT_EQ(fcp["name"], "First Contentful Paint");
  EXPECT_EQ(fcp["value"], 0.0);
  EXPECT_EQ(fcp["rating"], "NeedsImprovement");
  // A metric carries its own issues, apart from the page's list, so they are written even where
  // the merge kept another key for the same message.
  EXPECT_EQ(fcp["issues"][0]["key"], "web_vitals.found_blocking_resources");
  EXPECT_EQ(fcp["issues"][0]["severity"], "medium");
  EXPECT_EQ(json["web_vitals_recommendations"].size(), page.web_vitals_recommendations.size());
  EXPECT_THAT(keys_with(page, "perf."), Contains("perf.missing_cache_busting"));
  // The resources on the page all have addresses on the site itself, and no preconnect issue is
  // expected for them.
  EXPECT_THAT(keys_with(page, "perf."), Not(Contains("perf.missing_preconnect")));
}

}  // namespace
}  // namespace tarvelin
