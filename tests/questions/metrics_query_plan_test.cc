// Plan choice, the filters found in a question, and the exact statement of every plan.
#include "quarnel/questions/metrics_query_plan.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tarvelin::questions {
namespace {

using Topics = std::pair<std::string, std::string>;

// One question and the plan expected from it. A filter left out of a row is expected to be unset,
// so each row also checks that nothing extra is found. Designated initialisers must follow the
// order of declaration, so moving a field here breaks the rows that name it.
struct PlanCase {
  const char* question;
  // A view that owns no text: it has to point at storage that outlives the table, as the metric
  // constants do. The comparison is by content, not by address.
  std::string_view metric;
  // A lower-cased LIKE pattern, wildcards included: "under /Blog" gives "%/blog%". The pattern
  // "%/" has no wildcard at its end, so it matches only addresses that end in a slash.
  std::optional<std::string> page_filter = std::nullopt;
  std::optional<std::string> crawl_domain = std::nullopt;
  // A comparison fills this too, with its left topic: "compare Blog vs. Docs" gives "blog" here as
  // well as in compare_topics.
  std::optional<std::string> topic_include = std::nullopt;
  std::optional<std::string> topic_exclude = std::nullopt;
  // Held in milliseconds whatever unit was asked: "over 3 seconds" gives 3000 and "over 800 ms"
  // gives 800. "Which pages have slow ttfb?" names no number and gets 1000.
  std::optional<std::int64_t> min_ttfb_ms = std::nullopt;
  // "Top 0" is raised to 1, but "Top 1000 slowest pages" is not cut down to a limit: it is no
  // longer a top-N question and ends as a page count.
  std::optional<std::int64_t> top_n = std::nullopt;
  // Left and right topic in the order of the question. Both sides are needed: "compare blog vs"
  // sets no pair and becomes a page count.
  std::optional<Topics> compare_topics = std::nullopt;
};

TEST(BuildMetricsQueryPlan, ChoosesThePlanAndItsFields) {
  const PlanCase cases[] = {
      {.question = "How many pages are indexed?", .metric = kPageCount, .page_filter = "%/"},
      {.question = "Show the about page", .metric = kPageCount, .page_filter = "%about%"},
      {.question = "how many issues on the contact page",
       .metric = kBrokenOrErrorPages,
       .page_filter = "%contact%"},
      {.question = "List of pages that are not about pricing",
       .metric = kTopicPages,
       .topic_exclude = "pricing"},
      {.question = "Pages about pricing with slow ttfb over 2s",
       .metric = kTopicPages,
       .topic_include = "pricing",
       .min_ttfb_ms = 2000},
      {.question = "Top 10 pages about pricing that are slow",
       .metric = kTopicPages,
       .topic_include = "pricing",
       .min_ttfb_ms = 10},
      {.question = "pages not about blog but about pricing?",
       .metric = kTopicPages,
       .topic_include = "pricing",
       .topic_exclude = "blog but about pricing"},
      // The include topic ends before a "not about", wherever blanks or a line break fall.
      {.question = "pages about pricing not about careers",
       .metric = kTopicPages,
       .topic_include = "pricing",
       .topic_exclude = "careers"},
      {.question = "Pages about regex not about locale on /docs",
       .metric = kTopicPages,
       .page_filter = "%/docs%",
       .topic_include = "regex",
       .topic_exclude = "locale"},
      {.question = "pages about garden tools \n not\tabout  winter pruning with slow ttfb over 2s",
       .metric = kTopicPages,
       .topic_include = "garden tools",
       .topic_exclude = "winter pruning",
       .min_ttfb_ms = 2000},
      // So does a "but not" or an "and not", and the words after the "not" are excluded
      // whether an "about" follows it or not.
      {.question = "pages about pricing but not about careers",
       .metric = kTopicPages,
       .topic_include = "pricing",
       .topic_exclude = "careers"},
      {.question = "pages about pricing and  not about careers?",
       .metric = kTopicPages,
       .topic_include = "pricing",
       .topic_exclude = "careers"},
      {.question = "show pages about cloud but not potato",
       .metric = kTopicPages,
       .topic_include = "cloud",
       .topic_exclude = "potato"},
      {.question = "pages about cloud and not potato farming with slow ttfb over 2s",
       .metric = kTopicPages,
       .topic_include = "cloud",
       .topic_exclude = "potato farming",
       .min_ttfb_ms = 2000},
      {.question = "pages about bread and nothing but nothing",
       .metric = kTopicPages,
       .topic_include = "bread and nothing but nothing"},
      // Only the two words together end it: a "not" of the topic itself stays.
      {.question = "pages about knot tying not aboutness",
       .metric = kTopicPages,
       .topic_include = "knot tying not aboutness"},
      {.question = "which pages talk about things",
       .metric = kTopicPages,
       .topic_include = "things"},
      {.question = "Top 0 slowest pages", .metric = kTopNSlowestTtfbPages, .top_n = 1},
      {.question = "top 5 slowest pages under /Blog",
       .metric = kTopNSlowestTtfbPages,
       .page_filter = "%/blog%",
       .top_n = 5},
      {.question = "Top 1000 slowest pages", .metric = kPageCount},
      {.question = "Which pages have slow ttfb?", .metric = kSlowTtfbPages, .min_ttfb_ms = 1000},
      {.question = "slow pages", .metric = kPageCount},
      {.question = "ttfb over 3 seconds", .metric = kSlowTtfbPages, .min_ttfb_ms = 3000},
      {.question = "ttfb over 800 ms", .metric = kSlowTtfbPages, .min_ttfb_ms = 800},
      {.question = "how many times have I crawled WWW.Shop.Test/blog?",
       .metric = kCrawlCountForDomain,
       .crawl_domain = "shop.test"},
      {.question = "how many times have I crawled", .metric = kPageCount},
      {.question = "what site did i crawl last", .metric = kLastCrawledWebsite},
      {.question = "the last website I crawled", .metric = kLastCrawledWebsite},
      {.question = "page count trend on /docs", .metric = kPageCountTrend},
      {.question = "Compare blog vs pricing pages",
       .metric = kCompareTopicPageCounts,
       .topic_include = "blog",
       .compare_topics = Topics{"blog", "pricing"}},
      {.question = "compare Blog vs. Docs",
       .metric = kCompareTopicPageCounts,
       .topic_include = "blog",
       .compare_topics = Topics{"blog", "docs"}},
      {.question = "compare blog vs", .metric = kPageCount},
      {.question = "list crawled pages in /shop",
       .metric = kCrawledPagesList,
       .page_filter = "%/shop%"},
      {.question = "average web vitals score", .metric = kAvgWebVitalsScore},
      {.question = "how many critical problems", .metric = kCriticalIssues},
      {.question = "any erors on shop.test?",
       .metric = kBrokenOrErrorPages,
       .page_filter = "%shop.test%"},
      {.question = "", .metric = kPageCount},
  };
  for (const PlanCase& c : cases) {
    // Adds the question to the message of any expectation that fails in this pass, so the checks
    // below need no text of their own.
    SCOPED_TRACE(c.question);
    const MetricsQueryPlan plan = build_metrics_query_plan(c.question);
    EXPECT_EQ(plan.metric, c.metric);
    // An unset optional equals only another unset one, so a filter found by mistake fails just as
    // a missing one does, and an empty string does not pass for "none".
    EXPECT_EQ(plan.page_filter, c.page_filter);
    EXPECT_EQ(plan.crawl_domain, c.crawl_domain);
    EXPECT_EQ(plan.topic_include, c.topic_include);
    EXPECT_EQ(plan.topic_exclude, c.topic_exclude);
    EXPECT_EQ(plan.min_ttfb_ms, c.min_ttfb_ms);
    EXPECT_EQ(plan.top_n, c.top_n);
    EXPECT_EQ(plan.compare_topics, c.compare_topics);
  }
}

// Statements are compared character for character, so a changed blank or a reordered condition
// fails. Numbers such as LIMIT 7 or 2000 are written into the SQL, while a page filter appears
// only as ?2. The coalesce matters: NULL NOT IN (...) is NULL, and WHERE would then drop ordinary
// pages that have no crawl_config.
TEST(BuildMetricsQueryPlan, StatementOfEveryPlan) {
  // Site findings are stored as page rows but are no pages: every statement over pages leaves
  // them out.
  const std::string not_finding =
      R"(coalesce(p.crawl_config, '') NOT IN ('{"ai_readiness":true}', '{"field_vitals":true}'))";
  // Yields one row for each analyzer output, not for each page: COUNT(*) over it counts a page
  // with two matching outputs twice, and pages without outputs drop out. It ends inside the WHERE
  // clause so that a case can append further AND conditions.
  const std::string join =
      "FROM pages p JOIN analyzer_outputs ao ON ao.page_id = p.id WHERE p.crawl_session_id = ?1 "
      "AND " +
      not_finding;
  // One row for each page, with no join, so pages without any analyzer output still count.
  const std::string pages = "FROM pages p WHERE p.crawl_session_id = ?1 AND " + not_finding;
  struct Case {
    const char* question;
    // An owning string, since many expected texts are joined at run time from the fragments above.
    std::string sql;
  };
  // The page filter comes after the plan's own condition and before ORDER BY. "ttfb above 2 sec"
  // becomes "> 2000", so exactly 2000 is not counted. The crawl count names no domain in its SQL,
  // and the topic plan for "/x" has no ?2: those filters have to be applied to the rows once they
  // are read.
  const Case cases[] = {
      {"how many times did I crawl shop.test", "SELECT start_url FROM crawl_metadata"},
      {"what website did i crawl last",
       "SELECT start_url FROM crawl_metadata ORDER BY datetime(start_time) DESC, id DESC LIMIT "
       "1"},
      {"page count trend", "SELECT crawl_session_id, COUNT(*) AS page_count FROM pages p WHERE " +
                               not_finding +
                               " GROUP BY crawl_session_id ORDER BY crawl_session_id"},
      {"compare blog vs docs", "SELECT url, title FROM page_vectors"},
      {"pages about blog on /x", "SELECT url, title FROM page_vectors"},
      {"top 7 slowest pages on /x",
       "SELECT p.url, CAST(json_extract(ao.output_data, '$.ttfb_millis') AS INTEGER) AS "
       "ttfb_millis " +
           join +
           " AND json_extract(ao.output_data, '$.ttfb_millis') IS NOT NULL AND p.url LIKE ?2 "
           "ORDER BY ttfb_millis DESC LIMIT 7"},
      {"top 7 slowest pages",
       "SELECT p.url, CAST(json_extract(ao.output_data, '$.ttfb_millis') AS INTEGER) AS "
       "ttfb_millis " +
           join +
           " AND json_extract(ao.output_data, '$.ttfb_millis') IS NOT NULL ORDER BY ttfb_millis "
           "DESC LIMIT 7"},
      {"which pages were crawled", "SELECT p.url " + pages + " ORDER BY p.url ASC"},
      {"which pages were crawled on the homepage",
       "SELECT p.url " + pages + " AND p.url LIKE ?2 ORDER BY p.url ASC"},
      {"average web vitals on /x",
       "SELECT AVG(CAST(json_extract(ao.output_data, '$.web_vitals_score') AS REAL)) " + join +
           " AND json_extract(ao.output_data, '$.web_vitals_score') IS NOT NULL AND p.url LIKE "
           "?2"},
      {"ttfb above 2 sec",
       "SELECT COUNT(*) " + join +
           " AND CAST(json_extract(ao.output_data, '$.ttfb_millis') AS INTEGER) > 2000"},
      {"critical on /x",
       "SELECT COUNT(*) " + join +
           R"( AND ao.output_data LIKE '%"severity":"Critical"%' AND p.url LIKE ?2)"},
      {"broken pages", "SELECT COUNT(*) " + pages + " AND p.status_code >= 400"},
      {"how many pages on the about page", "SELECT COUNT(*) " + pages + " AND p.url LIKE ?2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(build_metrics_query_plan(c.question).sql, c.sql) << c.question;
  }
}

// Whatever the question holds, its text reaches the statement only through ?2.
TEST(BuildMetricsQueryPlan, QuestionTextNeverEntersTheStatement) {
  // The SQL text sits where different filters are read: path scope, topic, TTFB floor, crawl
  // domain and comparison.
  const char* hostile[] = {
      "how many pages on /x'; DROP TABLE pages; --",
      "top 5 slowest pages under /a%' OR 1=1 --",
      "pages about \"; DELETE FROM pages; --",
      "ttfb over 3s; ATTACH DATABASE 'x' AS y",
      "how many times have I crawled evil.test'); DROP TABLE crawl_metadata; --",
      "compare a' vs b'; pages",
      "list crawled pages on shop.test/_%_",
  };
  for (const char* question : hostile) {
    const MetricsQueryPlan plan = build_metrics_query_plan(question);
    // No plan's own SQL may contain these either: a statement ending in a semicolon would fail
    // here.
    for (const char* fragment : {"DROP", "DELETE", "ATTACH", "OR 1=1", "_%_", "--", ";"}) {
      EXPECT_EQ(plan.sql.find(fragment), std::string::npos) << question << " -> " << plan.sql;
    }
    // Checked in both directions. A ?2 without a filter would stay unbound, which SQLite reads as
    // NULL, and LIKE NULL matches no row; a filter without ?2 would be silently ignored. The two
    // topic plans are exempt because they read page_vectors without parameters.
    EXPECT_EQ(plan.sql.find("?2") != std::string::npos, plan.page_filter.has_value() &&
                                                            plan.metric != kTopicPages &&
                                                            plan.metric != kCompareTopicPageCounts)
        << question;
  }
}

// The port is kept, so "shop.test:8443" and "shop.test" are different hosts. Wrapping quotes,
// brackets and full stops are removed, and "localhost:8080" gives no host.
TEST(NormalizeHost, HostOfAUrlOrDomain) {
  struct Case {
    const char* text;
    std::optional<std::string> host;
  };
  const Case cases[] = {
      {"https://WWW.Shop.Test:8443/a/b?q=1#frag", "shop.test:8443"},
      {"  (\"http://Example.com/\").  ", "example.com"},
      {"www.example.com", "example.com"},
      {"example.com?x#y", "example.com"},
      {"http://localhost:8080/", std::nullopt},
      {"http://", std::nullopt},
      {"", std::nullopt},
      {"...", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(normalize_host(c.text), c.host) << c.text;
}

// The scope ends at the blank, so "please" is left out, and "On" counts like "on". With a wildcard
// on both sides, "%/blog%" would also match "/blogroll".
TEST(ExtractPathScope, AddressOrLeadingSlashPath) {
  struct Case {
    const char* text;
    std::optional<std::string> scope;
  };
  const Case cases[] = {
      {"pages under /Blog/2024", "%/blog/2024%"},
      {"pages in blog", std::nullopt},
      {"errors On /Docs/api-v2_x please", "%/docs/api-v2_x%"},
      {"pages on Shop.Test/Blog", "%shop.test/blog%"},
      // Only the first on/under/in counts.
      {"pages in blog under /x", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(extract_path_scope(c.text), c.scope) << c.text;
}

// Topic cleaning returns no value when only blanks or a bare "page" or "pages" remain, so callers
// must test the result before using it.
TEST(QuestionCues, TopicPhraseListAndBrokenQuestions) {
  EXPECT_EQ(clean_topic_phrase("  pricing plans "), "pricing plans");
  EXPECT_EQ(clean_topic_phrase(" pages "), std::nullopt);
  EXPECT_EQ(clean_topic_phrase("page"), std::nullopt);
  EXPECT_EQ(clean_topic_phrase("\t"), std::nullopt);
  EXPECT_TRUE(is_pages_list_question("which pages were found"));
  EXPECT_TRUE(is_pages_list_question("list the crawled page urls"));
  // Asking to list pages is not enough: the accepted questions also say "found" or "crawled".
  EXPECT_FALSE(is_pages_list_question("list pages"));
  // Misspellings count as well: "erros" here, and "erors" in the plan table above.
  for (const char* q : {"broken", "any issue", "erros?", "an error"}) {
    EXPECT_TRUE(is_broken_or_error_question(q)) << q;
  }
  EXPECT_FALSE(is_broken_or_error_question("how many pages"));
}

}  // namespace
}  // namespace tarvelin::questions
