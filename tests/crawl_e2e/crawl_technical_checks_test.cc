// A crawl of a loopback site stores every page's web-vitals sections and, as the audit profile
// allows, its web-vitals, performance and mobile issues.
#include <string>
#include <vector>

#include "crawl_e2e/crawl_fixture.h"

namespace tarvelin::e2e {
namespace {

using ::testing::Contains;
using ::testing::IsEmpty;
using ::testing::Not;

// Serves a three-page site whose home page has known flaws, crawls it under a named audit profile
// and reads the results back from the database. SetUp registers the routes, crawl_with_profile
// runs the crawl, and only then can home_analysis and home_issue_categories find rows to query.
// Both queries match the home page by its exact URL, so what is stored for /a and /b never affects
// an expectation.
class CrawlTechnicalChecksTest : public CrawlTest {
 protected:
  void SetUp() override {
    CrawlTest::SetUp();
    site_.route("GET", "/robots.txt", testing::Response(200, "User-agent: *\nAllow: /\n"));
    // The script sits in the head with neither async nor defer, which makes it render-blocking;
    // the full-profile test expects /app.js by name in a recommendation, so changing this markup
    // changes the expected texts.
    site_.route("GET", "/",
                testing::Response::html(
                    "<html><head><title>Home</title><script src=\"/app.js\"></script></head>"
                    "<body><h1>Home</h1><a href=\"/a\">A</a> <a href=\"/b\">B</a>"
                    "<img src=\"/hero.png\" width=\"800\" height=\"400\"></body></html>"));
    site_.route("GET", "/a", testing::Response::html("<html><body><p>A</p></body></html>"));
    site_.route("GET", "/b", testing::Response::html("<html><body><p>B</p></body></html>"));
  }

  // One value of the home page's stored analysis.
  std::string home_analysis(const std::string& path) {
    // The path is pasted into a quoted SQL literal, so it must hold no single quote; a key with
    // spaces needs double quotes inside the path.
    return db().scalar(
        "SELECT json_extract(o.output_data, '" + path +
        "') FROM analyzer_outputs o JOIN pages p ON p.id = o.page_id WHERE p.url = '" +
        site_.url("/") + "' AND o.analyzer_name = 'complete_analysis'");
  }

  // The categories of the stored issues of the home page, each once.
  std::vector<std::string> home_issue_categories() {
    std::vector<std::string> categories;
    // json_each yields one row per stored warning, and the key is cut before its first dot: a key
    // "perf.x" gives "perf". A key without a dot gives an empty string.
    for (const auto& row :
         db().rows("SELECT DISTINCT substr(json_extract(w.value, '$.key'), 1, "
                   "instr(json_extract(w.value, '$.key'), '.') - 1) FROM analyzer_outputs o "
                   "JOIN pages p ON p.id = o.page_id, json_each(o.output_data) w "
                   "WHERE o.analyzer_name = 'warnings' AND p.url = '" +
                   site_.url("/") + "'")) {
      categories.push_back(row[0].value_or(""));
    }
    return categories;
  }

  std::vector<std::string> crawl_with_profile(const char* profile) {
    ConfigPtr config = config_for(site_.url("/"));
    crawl_config_set_audit_profile(config.get(), profile);
    return crawl_lines(config);
  }
};

TEST_F(CrawlTechnicalChecksTest, FullProfileStoresTheSectionsAndIssues) {
  const std::vector<std::string> lines = crawl_with_profile("full");
  EXPECT_THAT(lines, Not(Contains(::testing::HasSubstr("CRAWL ERROR"))));
  EXPECT_EQ(home_analysis("$.web_vitals_metrics.\"Largest Contentful Paint\".rating"),
            "NeedsImprovement");
  // Values are compared as text, so a score that came back as "70" would fail.
  EXPECT_EQ(home_analysis("$.web_vitals_score"), "70.0");
  EXPECT_EQ(home_analysis("$.web_vitals_recommendations[0]"),
            "Improve First Contentful Paint metric: Found 1 render-blocking resources: /app.js, "
            "No critical CSS found for above-the-fold content, Missing preconnect hints for "
            "critical domains");
  const std::vector<std::string> categories = home_issue_categories();
  EXPECT_THAT(categories, Contains("web_vitals"));
  EXPECT_THAT(categories, Contains("perf"));
  EXPECT_THAT(categories, Contains("mobile"));
}

TEST_F(CrawlTechnicalChecksTest, StandardProfileKeepsTheSectionsWithoutTheirIssues) {
  crawl_with_profile("standard");
  EXPECT_EQ(home_analysis("$.web_vitals_score"), "70.0");
  EXPECT_EQ(home_analysis("$.web_vitals_metrics.\"First Contentful Paint\".rating"),
            "NeedsImprovement");
  // The list must hold something first, since an empty one would satisfy the three absence checks
  // below even if no warnings had been stored.
  const std::vector<std::string> categories = home_issue_categories();
  EXPECT_THAT(categories, Not(IsEmpty()));
  EXPECT_THAT(categories, Not(Contains("web_vitals")));
  EXPECT_THAT(categories, Not(Contains("perf")));
  EXPECT_THAT(categories, Not(Contains("mobile")));
}

}  // namespace
}  // namespace tarvelin::e2e
