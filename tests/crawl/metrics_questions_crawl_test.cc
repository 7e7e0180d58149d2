// Questions about a crawl of a loopback site, answered from the database the crawl wrote:
// every answer agrees with what the pages, outputs and page vectors hold. A tiny random model
// stands in for the sentence model so that the crawl stores page vectors.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/digest.h"
#include "crawl_site_fixture.h"
#include "quarnel/questions/metrics_question_engine.h"
#include "quarnel/semantic/vector_storage.h"
#include "support/bert_model_fixture.h"

namespace tarvelin::crawler {
namespace {

using nlohmann::json;
using testing::Response;

// Each test crawls a small linked site afresh with semantic analysis on, then puts plain-language
// questions to the database file and compares the answers with SQL run on that file or with what
// the routes are known to hold. SetUp must finish the crawl first, because a question is given
// only the database path and the session id that start() recorded. Answers are JSON with the
// result under "value": a number, a string or a list. The last test sends questions that carry SQL
// and compares the file's bytes before and after.
std::string page(const std::string& title, const std::string& text, const std::string& links) {
  return "<!DOCTYPE html><html><head><title>" + title + "</title></head><body><p>" + text +
         "</p><p>" + text + "</p>" + links + "</body></html>";
}

class MetricsQuestionsCrawlTest : public CrawlSiteTest {
 protected:
  // The generator and the vector store go into the crawler's state between start(), which creates
  // the crawler, and crawl(), which runs the loop over it.
  void SetUp() override {
    const std::string text =
        "Garden tools make light work of every border. Spades dig deep beds, rakes level the "
        "soil and hoes keep weeds down between rows of beans through the whole year.";
    const std::string links =
        "<a href=\"/blog/garden-tools\">Blog</a> <a href=\"/pricing\">Pricing</a> "
        "<a href=\"/missing\">Old</a>";
    // Three pages share text and links, so their titles alone keep the bodies distinct; a repeated
    // 200 body would count as a duplicate and not be stored.
    site_.route("GET", "/", Response::html(page("Green Shed", text, links)));
    site_.route("GET", "/blog/garden-tools",
                Response::html(page("Our Blog: choosing tools", text, links)));
    site_.route("GET", "/pricing", Response::html(page("Pricing plans", text, links)));
    site_.route("GET", "/missing", Response::html(page("Not found", "Gone.", ""), 404));

    CrawlConfig semantic_config = config();
    semantic_config.enable_semantic_analysis = true;
    start(semantic_config);
    CrawlerState& state = crawler_->state();
    const model::BertConfig model = testing::tiny_config(30522);
    state.embedding_generator->put(
        testing::embedding_generator(model, testing::random_bert_weights(model, 5)));
    // Opened on the crawl's own database file, so that questions given only that path can reach
    // the vectors.
    auto store = semantic::VectorStorage::open(db_path());
    ASSERT_TRUE(store) << store.error().message();
    state.vector_store->put(std::move(store).value());
    crawl({site_.url("/")});
  }

  json ask(const std::string& question, bool explain = false) {
    auto answer = questions::query_crawl_metrics_nl(db_path(), session_id_, question, explain);
    // ASSERT macros cannot be used in a function that returns a value, so an error is recorded
    // with the question's text and null is returned in place of an answer.
    if (!answer) {
      ADD_FAILURE() << question << ": " << answer.error();
      return nullptr;
    }
    return std::move(answer).value();
  }

  std::string scalar(const std::string& sql) {
    storage::RawDb db(db_path());
    return db.scalar(sql);
  }

  // In SQLite's write-ahead mode a committed change can stay in the -wal file until a checkpoint,
  // so the main file's hash alone could miss it.
  std::string digest() {
    return base::sha256_hex(testing::TempDir::read(db_path())) +
           base::sha256_hex(testing::TempDir::read(db_path() + "-wal"));
  }
};

TEST_F(MetricsQuestionsCrawlTest, AnswersAgreeWithTheStoredCrawl) {
  const std::string session = "crawl_session_id = '" + session_id_ + "'";
  const std::string pages = scalar("SELECT count(*) FROM pages WHERE " + session);
  ASSERT_GE(std::stoi(pages), 4);
  // dump() turns the JSON number into text, 4 into "4", to match the string that scalar() returns.
  EXPECT_EQ(ask("How many pages did the crawl store?")["value"].dump(), pages);
  EXPECT_EQ(ask("How many broken pages?")["value"], 1);
  // The SQL counts output rows, not findings: an output with two critical issues adds one, and a
  // page with two such outputs adds two.
  EXPECT_EQ(ask("How many critical issues?")["value"].dump(),
            scalar("SELECT count(*) FROM pages p JOIN analyzer_outputs ao ON ao.page_id = p.id "
                   "WHERE p." +
                   session + " AND ao.output_data LIKE '%\"severity\":\"critical\"%'"));

  std::vector<std::string> urls;
  const json list = ask("List the crawled pages");
  for (const json& row : list["value"]) urls.push_back(row["url"]);
  ASSERT_EQ(std::to_string(urls.size()), pages) << list.dump();
  EXPECT_TRUE(std::is_sorted(urls.begin(), urls.end()));

  const json slowest = ask("Top 2 slowest pages")["value"];
  ASSERT_EQ(slowest.size(), 2u);
  // Times differ from run to run and may tie, so only the descending order is checked.
  EXPECT_GE(slowest[0]["ttfb_millis"].get<std::int64_t>(),
            slowest[1]["ttfb_millis"].get<std::int64_t>());

  const json average = ask("What is the average web vitals score?")["value"];
  ASSERT_TRUE(average.is_number());
  // json_extract gives NULL for outputs without a score and avg skips NULL, so the mean covers
  // only outputs that have one. The tolerance allows for the SQL result's passage through text.
  EXPECT_NEAR(average.get<double>(),
              std::stod(scalar("SELECT avg(json_extract(output_data, '$.web_vitals_score')) "
                               "FROM analyzer_outputs")),
              1e-9);
  EXPECT_EQ(ask("How many pages have ttfb over 1 ms?")["value"].dump(),
            scalar("SELECT count(*) FROM analyzer_outputs WHERE json_extract(output_data, "
                   "'$.ttfb_millis') > 1"));

  EXPECT_EQ(ask("What was the last site I crawled?")["value"], site_.url("/"));
  EXPECT_EQ(ask("How many times have I crawled " + site_.url("/") + "?")["value"], 1);
  // One session gives a trend of one element. The page count is spliced in without quotes, so it
  // has to come back as a number.
  EXPECT_EQ(
      ask("page count trend")["value"],
      json::parse(R"([{"crawl_session_id":")" + session_id_ + R"(","page_count":)" + pages + "}]"));
}

TEST_F(MetricsQuestionsCrawlTest, TopicQuestionsReadThePageVectorsOfTheSession) {
  // The home and blog pages also carry a link worded "Pricing", yet only the page at /pricing may
  // be returned.
  const json pricing = ask("Which pages are about pricing?", true);
  ASSERT_EQ(pricing["metric"], "topic_pages");
  ASSERT_EQ(pricing["value"].size(), 1u);
  EXPECT_EQ(pricing["value"][0]["url"], site_.url("/pricing"));
  EXPECT_EQ(pricing["explain"]["filters_applied"], json::array({"topic_include"}));

  const json compare = ask("Compare blog vs pricing pages")["value"];
  EXPECT_EQ(compare["left_count"], 1);
  EXPECT_EQ(compare["right_count"], 1);

  // Memory on: a follow-up narrows the remembered topic question to the blog.
  ask("enable context memory");
  ask("pages about tools");
  // This question names no topic of its own, so it depends on the one before it, asked while
  // memory was on.
  const json follow_up = ask("now only for blog pages");
  EXPECT_EQ(follow_up["page_filter"], "%blog%");
  // The page once, however many outputs it stored.
  ASSERT_EQ(follow_up["value"].size(), 1u);
  EXPECT_EQ(follow_up["value"][0]["url"], site_.url("/blog/garden-tools"));
  ask("reset context");
  ask("disable context memory");
}

TEST_F(MetricsQuestionsCrawlTest, HostileQuestionsLeaveTheCrawlUnchanged) {
  const std::string before = digest();
  // Each text tries to close a quote or end a statement early, in a different kind of question:
  // count, list, topic, ranking and comparison.
  for (const char* question : {
           "how many pages'; DROP TABLE pages; --",
           "list crawled pages under /x' OR 1=1; DELETE FROM page_vectors; --",
           "pages about tools'); UPDATE pages SET status_code=500; --",
           "top 3 slowest pages; DETACH main",
           "compare a' vs b\"; -- pages",
       }) {
    (void)questions::query_crawl_metrics_nl(db_path(), session_id_, question, true);
  }
  // Equal hashes rule out any changed byte, which is stricter than comparing rows; the question
  // after it shows that the data can still be read.
  EXPECT_EQ(digest(), before);
  EXPECT_EQ(ask("How many broken pages?")["value"], 1);
}

}  // namespace
}  // namespace tarvelin::crawler
