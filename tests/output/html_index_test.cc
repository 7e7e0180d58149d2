// The index of the HTML folder: keyword scores, site membership, path-depth order and the
// index context.
#include "quarnel/output/generators/html_index.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "quarnel/output/generators/keyword_analysis.h"

namespace tarvelin::output {
namespace {

using nlohmann::json;

// Checks the calculations behind the report index directly, without writing files. Analyzer
// outputs go into KeywordTables one page at a time, and take_ranking turns the collected counts
// into scores that follow the keyword_score formula. is_site_page decides which URLs belong to the
// site, and compare_url_depth orders them. build_index_context then combines page summaries,
// ranked keywords and site findings into the JSON object that the index template reads. Expected
// values are worked out by hand from small inputs.
TEST(KeywordScoreTest, FollowsTheFormula) {
  struct Case {
    // df is the number of pages that contain the keyword, and largest is its highest single count.
    // Counts are doubles here so that one row type serves all arguments.
    double total, df, largest, heading, early, pages, expected;
  };
  // A keyword on more than half of the pages gets 0.3 of its idf weight plus 0.7 of its plain
  // total. Here that is ln(4/3) * 6 * 0.3 + 6 * 0.7.
  const double common_base = (std::log(4.0 / 3.0) * 6) * 0.3 + 6 * 0.7;
  // At exactly half of the pages the other branch applies: the full idf weight plus a tenth of the
  // largest count, ln(2) * 6 + 0.1 * 4. Each heading occurrence adds 20 percent of the base, so
  // two give 1.4, and an early weight of 1 adds 15 percent.
  for (const Case& c : {
           Case{6, 3, 6, 0, 0, 4, common_base},              // on 3 of 4 pages: about 4.7178
           Case{6, 2, 4, 0, 0, 4, std::log(2.0) * 6 + 0.4},  // on half of them: about 4.5589
           Case{5, 4, 2, 0, 0, 4, 0.7 * 5},                  // on every page: idf 0
           Case{6, 3, 6, 2, 0, 4, common_base * 1.4},        // heading term
           Case{6, 3, 6, 0, 1, 4, common_base * 1.15},       // early term
           Case{3, 1, 1, 0, 0, 1, 0.7 * 3},                  // a single page
       }) {
    EXPECT_DOUBLE_EQ(keyword_score(c.total, c.df, c.largest, c.heading, c.early, c.pages),
                     c.expected);
  }
  // The expectations above use the same kind of expression as the formula, so these decimals check
  // the test's own arithmetic against fixed numbers.
  EXPECT_NEAR(common_base, 4.7178, 1e-4);
  EXPECT_NEAR(std::log(2.0) * 6 + 0.4, 4.5589, 1e-4);
}

TEST(KeywordTablesTest, CountsTotalsPagesLargestAndSignalsAcrossPages) {
  // Both JSON values in the first call belong to one page: their counts add up, but the page
  // counts once towards df. The negative and fractional counts are dropped, and so is the text
  // given as an early weight.
  KeywordTables tables;
  tables.add_page({json::parse(R"({"ngrams_1":{"seo":4,"audit":1,"bad":-1,"half":0.5},
                                   "ngrams_2":{"seo audit":1},
                                   "heading_counts":{"seo":2},
                                   "early_position_weight":{"seo":0.5,"audit":"x"}})"),
                   json::parse(R"({"ngrams_1":{"seo":1}})")});
  // The early weight of seo stays at 0.5 instead of growing to 0.75, and an n-gram table that is
  // not an object is skipped without losing the rest of the output.
  tables.add_page({json::parse(R"({"ngrams_1":{"seo":2},"early_position_weight":{"seo":0.25},
                                   "ngrams_3":"not an object"})")});
  tables.add_page({json::parse("[]")});
  tables.add_page({});
  // The page count is passed in and includes the two pages that contributed nothing, which is why
  // seo is on 2 of 4 pages and not 2 of 2.
  const std::vector<KeywordScore> ranking = tables.take_ranking(4);
  ASSERT_EQ(ranking.size(), 3u);
  // seo: total 7 on 2 of 4 pages (df/N 0.5, not above), largest 4, heading 2, early 0.5.
  const double seo_base = std::log(2.0) * 7 + 0.4;
  EXPECT_EQ(ranking[0].keyword, "seo");
  // The base is about 5.252, and the two bonuses are added to it, 40 percent for headings and 7.5
  // percent for early position, giving about 7.75.
  EXPECT_DOUBLE_EQ(ranking[0].score, seo_base + 2 * 0.2 * seo_base + 0.5 * 0.15 * seo_base);
  // audit and "seo audit": total 1 on 1 page, same score; ties in keyword order.
  EXPECT_EQ(ranking[1].keyword, "audit");
  EXPECT_EQ(ranking[2].keyword, "seo audit");
  EXPECT_DOUBLE_EQ(ranking[1].score, std::log(4.0) + 0.1);
}

TEST(KeywordTablesTest, CountsKeepTheirLow32Bits) {
  KeywordTables tables;
  // The first count is cut to 2 and the second fits unchanged, so the sum 2^32 + 1 wraps to 1.
  tables.add_page({json::parse(R"({"ngrams_1":{"w":4294967298}})")});  // 2^32 + 2
  tables.add_page({json::parse(R"({"ngrams_1":{"w":4294967295}})")});  // 2^32 - 1
  const auto ranking = tables.take_ranking(2);
  ASSERT_EQ(ranking.size(), 1u);
  // total wraps to 1, largest is 2^32 - 1, on every page: 0.7 * 1.
  EXPECT_DOUBLE_EQ(ranking[0].score, 0.7);
}

TEST(IsSitePageTest, MatchesTheHostAndItsSubdomainsOnLabelBoundaries) {
  struct Case {
    std::optional<std::string> host;
    const char* url;
    bool belongs;
  };
  for (const Case& c : {
           Case{std::nullopt, "not a url", true},
           Case{"www.example.com", "https://example.com/a", true},
           Case{"www.example.com", "https://www.example.com/a", true},
           Case{"www.example.com", "https://blog.example.com/", true},
           Case{"example.com", "https://www.example.com/", true},
           Case{"example.com", "http://example.com:8080/x", true},
           Case{"example.com", "https://notexample.com/", false},
           Case{"example.com", "https://example.org/", false},
           Case{"example.com", "https://example.com.evil.net/", false},
           Case{"example.com", "mailto:a@example.com", false},
           Case{"example.com", "not a url", false},
           Case{"www.", "https://www.x/", false},
           Case{"127.0.0.1", "http://127.0.0.1:9999/p", true},
       }) {
    EXPECT_EQ(is_site_page(c.host, c.url), c.belongs) << c.host.value_or("-") << " " << c.url;
  }
}

TEST(CompareUrlDepthTest, FewerSlashesFirstThenByteOrder) {
  std::vector<std::string> urls = {"https://a.example/b/c", "https://a.example/z",
                                   "https://a.example/b", "https://a.example/",
                                   "https://a.example/B"};
  std::stable_sort(urls.begin(), urls.end(), [](const std::string& a, const std::string& b) {
    return compare_url_depth(a, b);
  });
  EXPECT_EQ(urls, (std::vector<std::string>{"https://a.example/", "https://a.example/B",
                                            "https://a.example/b", "https://a.example/z",
                                            "https://a.example/b/c"}));
  // A URL must not order before itself, since std::stable_sort requires a strict weak ordering.
  EXPECT_FALSE(compare_url_depth("https://a.example/", "https://a.example/"));
}

TEST(IndexContextTest, TotalsTopTenPathOrderAndKeywords) {
  std::vector<PageSummary> summaries;
  for (int i = 0; i < 12; ++i) {
    PageSummary summary;
    summary.url = "https://s.example/";
    // Later pages get shorter URLs, from twelve letters down to one, so path order is the reverse
    // of insertion order and the two cannot be confused.
    summary.url.append(static_cast<std::size_t>(12 - i), 'p');
    summary.filename = "f";
    summary.filename += std::to_string(i);
    // Issues cycle through 0, 1 and 2, so the twelve pages hold 4 * (0 + 1 + 2) = 12 issues.
    summary.issues = static_cast<std::uint64_t>(i % 3);
    summaries.push_back(std::move(summary));
  }
  summaries.push_back(PageSummary{"https://s.example/", "root", 0});
  // The finding's two issues are reported under site_findings but are not added to total_issues,
  // which stays at 12.
  const std::vector<SiteFindingSummary> findings = {
      {"AI readiness", "https://s.example/llms.txt", "llms", 2, {"No llms.txt", "Second"}}};
  const json context =
      build_index_context("2024-05-01 12:00:00", 20, summaries,
                          {KeywordScore{"seo", 4.5}, KeywordScore{"audit", 1.25}}, findings)
          .to_json();
  EXPECT_EQ(context["date"], "2024-05-01 12:00:00");
  EXPECT_EQ(context["total_pages"], 20);
  EXPECT_EQ(context["total_issues"], 12);
  // The average divides by the page count passed in, 12 / 20 = 0.6, and not by the 13 summaries.
  EXPECT_DOUBLE_EQ(context["avg_issues"].get<double>(), 0.6);
  ASSERT_EQ(context["top_pages"].size(), 10u);
  // Issues 2 first, in page order (pages 2, 5, 8, 11), then issues 1.
  EXPECT_EQ(context["top_pages"][0], json::parse(R"({"url":"https://s.example/pppppppppp",
                                                    "filename":"f2","issues":2})"));
  EXPECT_EQ(context["top_pages"][3]["filename"], "f11");
  // Four pages have two issues, so the fifth place goes to the first page with one issue. Ties
  // keep the order of the input.
  EXPECT_EQ(context["top_pages"][4]["filename"], "f1");
  ASSERT_EQ(context["sorted_pages"].size(), 13u);
  EXPECT_EQ(context["sorted_pages"][0]["filename"], "root");
  EXPECT_EQ(context["sorted_pages"][1]["filename"], "f11");
  EXPECT_EQ(context["keyword_analysis"], json::parse(R"([{"keyword":"seo","score":4.5},
                                                         {"keyword":"audit","score":1.25}])"));
  EXPECT_EQ(context["site_findings"],
            json::parse(R"([{"kind":"AI readiness","url":"https://s.example/llms.txt",
                             "filename":"llms","issues":2,"messages":["No llms.txt","Second"]}])"));
}

TEST(IndexContextTest, NoPagesAverageZero) {
  const json context = build_index_context("d", 0, {}, {}, {}).to_json();
  // An empty session must give zero here instead of the NaN that 0.0 / 0.0 would produce.
  EXPECT_EQ(context["avg_issues"], 0.0);
  // With no findings the key is left out altogether, so presence is tested with contains();
  // indexing a const json object with an absent key is not allowed.
  EXPECT_FALSE(context.contains("site_findings"));
  EXPECT_TRUE(context["top_pages"].empty());
  EXPECT_TRUE(context["sorted_pages"].empty());
}

}  // namespace
}  // namespace tarvelin::output
