#include "quarnel/questions/metrics_question_engine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "base/digest.h"
#include "metrics_question_fixture.h"
#include "support/scoped_environment.h"

namespace tarvelin::questions {
namespace {

using nlohmann::json;

TEST_F(MetricsQuestionTest, AnswersEachMetricKind) {
  const struct {
    const char* question;
    const char* metric;
    const char* value;
  } cases[] = {
      {"How many pages are there?", "page_count", "5"},
      {"How many broken pages?", "broken_or_error_pages", "2"},
      // Two outputs hold a critical issue: the statement counts output rows.
      {"How many critical issues?", "critical_issues", "2"},
      {"How many pages have a slow ttfb?", "slow_ttfb_pages", "1"},
      {"How many pages have ttfb over 500 ms?", "slow_ttfb_pages", "2"},
      {"What is the average web vitals score?", "avg_web_vitals_score", "75.125"},
      {"Top 2 slowest pages", "top_n_slowest_ttfb_pages",
       R"([{"ttfb_millis":2500,"url":"https://shop.test/careers"},{"ttfb_millis":501,"url":"https://shop.test/pricing"}])"},
      {"List the crawled pages", "crawled_pages_list",
       R"([{"url":"https://shop.test/"},{"url":"https://shop.test/blog/first-post"},{"url":"https://shop.test/careers"},{"url":"https://shop.test/missing"},{"url":"https://shop.test/pricing"}])"},
      {"List the crawled pages under /blog", "crawled_pages_list",
       R"([{"url":"https://shop.test/blog/first-post"}])"},
      {"Show the page count trend", "page_count_trend",
       R"([{"crawl_session_id":"s0","page_count":1},{"crawl_session_id":"s1","page_count":5}])"},
      // Start times compare as instants: 10:00+02:00 on 1 March is still the latest.
      {"What was the last site I crawled?", "last_crawled_website", R"("https://shop.test/")"},
      // www.Shop.test and blog.shop.test count, notshop.test does not.
      {"How many times have I crawled shop.test?", "crawl_count_for_domain", "3"},
      // The pricing page has two outputs and is listed once.
      {"Pages about pricing", "topic_pages",
       R"([{"title":"Pricing Plans","url":"https://shop.test/pricing"}])"},
      // The floor is exclusive, and the page's TTFB is the one its outputs hold.
      {"Pages about pricing with slow ttfb over 500 ms", "topic_pages",
       R"([{"title":"Pricing Plans","url":"https://shop.test/pricing"}])"},
      {"Pages about pricing with slow ttfb over 501 ms", "topic_pages", "[]"},
      // Every URL holds "shop": the exclude topic takes the careers page out.
      {"pages about shop not about careers", "topic_pages",
       R"([{"title":"Shop Home","url":"https://shop.test/"},{"title":"Our First Blog Post","url":"https://shop.test/blog/first-post"},{"title":"Pricing Plans","url":"https://shop.test/pricing"}])"},
      {"List of pages that are not about pricing", "topic_pages",
       R"([{"title":"Shop Home","url":"https://shop.test/"},{"title":"Our First Blog Post","url":"https://shop.test/blog/first-post"},{"title":"Careers at Shop","url":"https://shop.test/careers"}])"},
      {"Compare blog vs pricing pages", "compare_topic_page_counts",
       R"({"left_count":1,"left_topic":"blog","right_count":1,"right_topic":"pricing"})"},
  };
  for (const auto& c : cases) {
    const json answer = ask(c.question);
    EXPECT_EQ(answer.value("metric", ""), c.metric) << c.question;
    EXPECT_EQ(answer["value"].dump(), c.value) << c.question;
    EXPECT_EQ(answer["query"], c.question);
    EXPECT_FALSE(answer.contains("explain")) << c.question;
  }
}

TEST_F(MetricsQuestionTest, AnswerTextIsCompactWithSortedKeys) {
  EXPECT_EQ(
      ask("How many pages are there?").dump(),
      R"json({"context":{"applied":[],"enabled":false},"filters":{"compare_topics":null,"crawl_domain":null,"min_ttfb_ms":null,"top_n":null,"topic_exclude":null,"topic_include":null},"metric":"page_count","page_filter":null,"query":"How many pages are there?","retrieval":null,"sql":"SELECT COUNT(*) FROM pages p WHERE p.crawl_session_id = ?1 AND coalesce(p.crawl_config, '') NOT IN ('{\"ai_readiness\":true}', '{\"field_vitals\":true}')","value":5})json");
  EXPECT_EQ(
      ask("Compare blog vs pricing pages over 2s", "s1", true).dump(),
      R"({"context":{"applied":[],"enabled":false},"explain":{"chosen_query_plan":{"metric":"compare_topic_page_counts","sql":"SELECT url, title FROM page_vectors"},"detected_intent":"query_metrics","extracted_slots":{"compare_topics":["blog","pricing"],"crawl_domain":null,"min_ttfb_ms":null,"page_filter":null,"top_n":null,"topic_exclude":null,"topic_include":"blog"},"fallback_path_used":true,"filters_applied":["topic_include","compare_topics"],"retrieval":{"fallback_reason":"vector_unavailable_or_sparse_using_lexical_fallback","fallback_used":true,"match_threshold":0.550000011920929,"rerank_bonus":0.07999999821186066,"strategy":"hybrid_lexical_vector","vector_threshold":0.6000000238418579}},"filters":{"compare_topics":["blog","pricing"],"crawl_domain":null,"min_ttfb_ms":null,"top_n":null,"topic_exclude":null,"topic_include":"blog"},"metric":"compare_topic_page_counts","page_filter":null,"query":"Compare blog vs pricing pages over 2s","retrieval":{"fallback_reason":"vector_unavailable_or_sparse_using_lexical_fallback","fallback_used":true,"match_threshold":0.550000011920929,"rerank_bonus":0.07999999821186066,"strategy":"hybrid_lexical_vector","vector_threshold":0.6000000238418579},"sql":"SELECT url, title FROM page_vectors","value":{"left_count":1,"left_topic":"blog","right_count":1,"right_topic":"pricing"}})");
}

TEST_F(MetricsQuestionTest, ExplainBlockNamesSlotsIntentAndFallback) {
  const struct {
    const char* question;
    const char* intent;
    const char* filters_applied;
    bool fallback;
  } cases[] = {
      {"How many pages are there?", "query_metrics", "[]", true},
      {"Show me the pages on /blog", "unknown", R"(["page_filter"])", true},
      {"Top 2 slowest pages under /blog", "query_metrics", R"(["page_filter","top_n"])", false},
      // Every topic call found no word: the lexical fallback shows.
      {"Pages about weather", "unknown", R"(["topic_include"])", true},
      {"List the crawled pages", "unknown", "[]", false},
  };
  for (const auto& c : cases) {
    const json answer = ask(c.question, "s1", true);
    const json& explain = answer["explain"];
    EXPECT_EQ(explain["detected_intent"], c.intent) << c.question;
    EXPECT_EQ(explain["filters_applied"].dump(), c.filters_applied) << c.question;
    EXPECT_EQ(explain["fallback_path_used"], c.fallback) << c.question;
    EXPECT_EQ(explain["extracted_slots"].size(), 7u);
    EXPECT_EQ(explain["chosen_query_plan"]["sql"], answer["sql"]);
    EXPECT_EQ(explain["retrieval"], answer["retrieval"]);
  }
}

TEST_F(MetricsQuestionTest, TopicScanAppliesFilterFloorAndThresholds) {
  // The page filter is a plain substring test on the lower-cased row text.
  EXPECT_EQ(ask("Pages about shop on /blog")["value"].size(), 1u);
  // Equal include and exclude topics can never both pass.
  EXPECT_EQ(ask("Pages about pricing, not about pricing")["value"].dump(), "[]");
  // A lower match threshold lets one word of two count.
  testing::ScopedEnvironment env("DISPATCHER_TOPIC_MATCH_THRESHOLD", "0.5");
  const json answer = ask("Pages about pricing careers");
  EXPECT_EQ(answer["value"].size(), 2u);
  EXPECT_EQ(answer["retrieval"]["match_threshold"], 0.5);
  EXPECT_EQ(answer["retrieval"]["fallback_reason"],
            "vector_unavailable_or_sparse_using_lexical_fallback");
}

// Topics are matched against page vectors alone. A crawl that stored pages but no vectors (the
// defaults: no semantic analysis) answers empty and names that cause; a crawl with vectors whose
// rows a page filter leaves out keeps the scan's own reason.
TEST_F(MetricsQuestionTest, ATopicQuestionOnACrawlWithoutPageVectorsSaysSo) {
  write_fixture(std::string(kShopFixture) +
                "INSERT INTO pages (id, url, status_code, crawl_session_id) VALUES"
                " (30, 'https://blog.shop.test/pricing', 200, 's2');");
  ASSERT_EQ(ask("How many pages are there?", "s2")["value"], 1);
  const struct {
    const char* question;
    const char* session;
    const char* value;
    bool fallback_used;
    const char* reason;
  } cases[] = {
      {"Pages about pricing", "s2", "[]", false, "no_page_vectors"},
      {"Pages about pricing not about careers", "s2", "[]", false, "no_page_vectors"},
      {"Compare blog vs pricing pages", "s2",
       R"({"left_count":0,"left_topic":"blog","right_count":0,"right_topic":"pricing"})", false,
       "no_page_vectors"},
      {"Pages about pricing", "s1",
       R"([{"title":"Pricing Plans","url":"https://shop.test/pricing"}])", true,
       "vector_unavailable_or_sparse_using_lexical_fallback"},
      {"Compare blog vs pricing pages", "s1",
       R"({"left_count":1,"left_topic":"blog","right_count":1,"right_topic":"pricing"})", true,
       "vector_unavailable_or_sparse_using_lexical_fallback"},
      {"Pages about pricing on /nowhere", "s1", "[]", false, "no_topic_filters_applied"},
  };
  for (const auto& c : cases) {
    const json answer = ask(c.question, c.session);
    EXPECT_EQ(answer["value"].dump(), c.value) << c.question << " in " << c.session;
    EXPECT_EQ(answer["retrieval"]["fallback_used"], c.fallback_used) << c.question;
    EXPECT_EQ(answer["retrieval"]["fallback_reason"], c.reason)
        << c.question << " in " << c.session;
  }
}

TEST_F(MetricsQuestionTest, VectorMatchingWithoutAnInstalledModelFallsBackToWords) {
  testing::ScopedEnvironment env("DISPATCHER_TOPIC_ENABLE_VECTOR", "on");
  env.set("TVLN_MODEL_PATH", dir_.path().string());
  env.set("XDG_DATA_HOME", dir_.path().string());
  const json answer = ask("Pages about pricing plans");
  EXPECT_EQ(answer["value"].size(), 1u);
  EXPECT_EQ(answer["retrieval"]["fallback_used"], true);
  EXPECT_EQ(answer["retrieval"]["fallback_reason"],
            "vector_unavailable_or_sparse_using_lexical_fallback");
}

TEST_F(MetricsQuestionTest, FailuresCarryTheDatabaseText) {
  // Opened without creating: a missing file is not created.
  const std::string missing = dir_.file("none.db").string();
  auto answer = query_crawl_metrics_nl(missing, "s1", "how many pages", false);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "unable to open database file");
  EXPECT_FALSE(std::filesystem::exists(missing));

  write_fixture("CREATE TABLE unrelated (x);");
  const struct {
    const char* question;
    const char* value;  // nullptr: the question fails with `error`
    const char* error;
  } cases[] = {
      {"how many pages", nullptr, "no such table: pages"},
      {"pages about pricing", nullptr, "no such table: page_vectors"},
      {"what was the last site I crawled", "null", nullptr},
      {"how many times have I crawled shop.test", "0", nullptr},
      {"average web vitals score", "null", nullptr},
  };
  for (const auto& c : cases) {
    auto result = query_crawl_metrics_nl(db_path(), "s1", c.question, false);
    if (c.value == nullptr) {
      ASSERT_FALSE(result) << c.question;
      EXPECT_EQ(result.error(), c.error);
    } else {
      ASSERT_TRUE(result) << c.question << ": " << result.error();
      EXPECT_EQ((*result)["value"].dump(), c.value) << c.question;
    }
  }
}

TEST_F(MetricsQuestionTest, NullColumnsAreAnsweredAsTheRulesSay) {
  write_fixture(std::string(kShopFixture) +
                "INSERT INTO pages (id, url, status_code, crawl_session_id)"
                " VALUES (7, 'https://shop.test/x', 200, NULL);"
                "INSERT INTO page_vectors VALUES (6, 'https://shop.test/y', NULL, 's1');"
                "INSERT INTO analyzer_outputs VALUES (7, 4, 'complete_analysis', '{}');");
  // A page without a session cannot be grouped under a session id text.
  auto trend = query_crawl_metrics_nl(db_path(), "s1", "page count trend", false);
  ASSERT_FALSE(trend);
  EXPECT_EQ(trend.error(), "column 0 (crawl_session_id): holds NULL where TEXT is required");
  // A vector row without a title fails both topic scans.
  for (const char* question : {"pages about pricing", "compare blog vs pricing"}) {
    auto topic = query_crawl_metrics_nl(db_path(), "s1", question, false);
    ASSERT_FALSE(topic) << question;
    EXPECT_EQ(topic.error(), "column 1 (title): holds NULL where TEXT is required");
  }
  // An output without scores is left out of the average and the slowest list.
  EXPECT_EQ(ask("average web vitals score")["value"], 75.125);
  EXPECT_EQ(ask("top 9 slowest pages")["value"].size(), 4u);
  // Only sessions without scores: null, not a failure.
  EXPECT_EQ(ask("average web vitals score", "s9")["value"], nullptr);
  EXPECT_EQ(ask("How many pages are there?", "s9")["value"], 0);
}

// Questions that carry SQL syntax are answered or refused; the file stays byte for byte the
// same and no statement of theirs runs.
TEST_F(MetricsQuestionTest, HostileQuestionsLeaveTheDatabaseUnchanged) {
  const char* questions[] = {
      "how many pages'; DROP TABLE pages; --",
      "how many pages\"; DELETE FROM pages WHERE 1=1; --",
      "list crawled pages under /blog%' UNION SELECT sql FROM sqlite_master --",
      "list crawled pages on /%_%",
      "pages about x' OR '1'='1",
      "pages about _%_ not about %",
      "how many times have I crawled evil.test'); DELETE FROM crawl_metadata; --",
      "top 5 slowest pages; DROP TABLE analyzer_outputs",
      "top 999 slowest pages under /x'; ATTACH DATABASE 'pwn.db' AS p; --",
      "compare a%_ vs b'; UPDATE pages SET url='x'; -- pages",
      "how many pages with ttfb over 1; PRAGMA writable_schema=1; ms",
      "average web vitals score on https://shop.test/'||(SELECT 1)||'",
      "SELECT * FROM pages; INSERT INTO pages VALUES (99,'x',200,'s1')",
      "now only for pricing'; VACUUM; -- pages",
  };
  const std::string before = base::sha256_hex(testing::TempDir::read(db_path()));
  for (const char* question : questions) {
    auto answer = query_crawl_metrics_nl(db_path(), "s1", question, true);
    if (answer) {
      EXPECT_EQ((*answer)["query"], question);
      EXPECT_TRUE((*answer).contains("value")) << question;
    }
  }
  EXPECT_EQ(base::sha256_hex(testing::TempDir::read(db_path())), before);
  storage::RawDb db(db_path());
  EXPECT_EQ(db.count("pages"), 8);
  EXPECT_EQ(db.count("crawl_metadata"), 4);
  EXPECT_EQ(db.count("analyzer_outputs"), 8);
  EXPECT_FALSE(std::filesystem::exists(dir_.file("pwn.db")));
}

TEST_F(MetricsQuestionTest, PageFilterTextIsBoundNotWritten) {
  // The % and _ of a filter stay wildcards of the bound pattern; quotes are plain characters.
  const json answer = ask("list crawled pages on /blog/first-post");
  EXPECT_EQ(answer["page_filter"], "%/blog/first-post%");
  EXPECT_EQ(answer["sql"],
            "SELECT p.url FROM pages p WHERE p.crawl_session_id = ?1 AND coalesce(p.crawl_config, "
            "'') NOT IN ('{\"ai_readiness\":true}', '{\"field_vitals\":true}') AND p.url LIKE ?2 "
            "ORDER BY p.url ASC");
  EXPECT_EQ(answer["value"].size(), 1u);
}

// A question reads without leaving anything behind: a crawl database in WAL mode whose -wal
// and -shm files were removed by its last writer has none after a question either, and one
// that a running crawl holds open keeps its files and shows the crawl's latest page.
TEST_F(MetricsQuestionTest, QuestionsLeaveNoWalFilesBesideTheDatabase) {
  const std::string wal = db_path() + "-wal";
  const std::string shm = db_path() + "-shm";
  {
    storage::RawDb db(db_path());
    db.exec("PRAGMA journal_mode=WAL");
  }
  ASSERT_FALSE(std::filesystem::exists(wal));
  ASSERT_FALSE(std::filesystem::exists(shm));
  for (const char* question : {"How many pages are there?", "pages about pricing",
                               "What was the last site I crawled?", "page count trend"}) {
    EXPECT_TRUE(query_crawl_metrics_nl(db_path(), "s1", question, false)) << question;
    EXPECT_FALSE(std::filesystem::exists(wal)) << question;
    EXPECT_FALSE(std::filesystem::exists(shm)) << question;
  }

  storage::RawDb crawl(db_path());
  crawl.exec(
      "INSERT INTO pages (id, url, status_code, crawl_session_id) "
      "VALUES (30, 'https://shop.test/new', 200, 's1')");
  ASSERT_TRUE(std::filesystem::exists(wal));
  EXPECT_EQ(ask("How many pages are there?")["value"], 6);
  EXPECT_TRUE(std::filesystem::exists(wal));
  EXPECT_TRUE(std::filesystem::exists(shm));
}

}  // namespace
}  // namespace tarvelin::questions
