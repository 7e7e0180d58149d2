// Topic questions about two crawls of one loopback site, answered from the database the crawls
// wrote: each page of the asked crawl is listed once, though every page stored two outputs
// and the site was crawled twice. A random model with the real vocabulary stands in for the
// sentence model so that the crawls store page vectors.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "crawl/crawl_site_fixture.h"
#include "quarnel/questions/metrics_question_engine.h"
#include "quarnel/semantic/vector_storage.h"
#include "support/bert_model_fixture.h"

namespace tarvelin::crawler {
namespace {

using nlohmann::json;
using testing::Response;

// A page with enough words for the semantic step, and without a meta description, so that its
// stored warnings make a second output beside its complete analysis.
std::string page(const std::string& title, const std::string& links) {
  const std::string text =
      "Good footwear makes light work of every walk. Soles grip wet stone, laces hold the heel "
      "and a dry lining keeps the feet warm on long days out in the hills through the year.";
  return "<!DOCTYPE html><html><head><title>" + title + "</title></head><body><p>" + text +
         "</p><p>" + text + "</p>" + links + "</body></html>";
}

class TopicPagesCrawlTest : public CrawlSiteTest {
 protected:
  void SetUp() override {
    const std::string links = "<a href=\"/b\">Boots</a> <a href=\"/c\">Socks</a>";
    site_.route("GET", "/", Response::html(page("Shoes for walking", links)));
    site_.route("GET", "/b", Response::html(page("Walking boots", links)));
    site_.route("GET", "/c", Response::html(page("Wool socks for walking", links)));
    // Linked from nowhere: only the first crawl, seeded with it, stores it.
    site_.route("GET", "/old", Response::html(page("Old boots clearance", "")));
  }

  // One crawl with semantic analysis on and a model in place; returns its session id.
  std::string crawl_with_model(const std::vector<std::string>& seeds) {
    CrawlConfig semantic_config = config();
    semantic_config.enable_semantic_analysis = true;
    start(semantic_config);
    CrawlerState& state = crawler_->state();
    const model::BertConfig model = testing::tiny_config(30522);
    state.embedding_generator->put(
        testing::embedding_generator(model, testing::random_bert_weights(model, 11)));
    auto store = semantic::VectorStorage::open(db_path());
    EXPECT_TRUE(store) << store.error().message();
    if (store) state.vector_store->put(std::move(store).value());
    crawl(seeds);
    return session_id_;
  }

  // The paths of a topic answer, in answer order.
  std::vector<std::string> paths(const std::string& question, const std::string& session) {
    auto answer = questions::query_crawl_metrics_nl(db_path(), session, question, false);
    std::vector<std::string> found;
    if (!answer) {
      ADD_FAILURE() << question << ": " << answer.error();
      return found;
    }
    EXPECT_EQ((*answer)["metric"], "topic_pages") << question;
    for (const json& row : (*answer)["value"]) {
      const std::string url = row["url"];
      found.push_back(url.substr(site_.base_url().size()));
    }
    return found;
  }
};

using Paths = std::vector<std::string>;

TEST_F(TopicPagesCrawlTest, EachPageOfTheAskedCrawlOnce) {
  const std::string first = crawl_with_model({site_.url("/old"), site_.url("/")});
  const std::string second = crawl_with_model({site_.url("/")});
  ASSERT_NE(first, second);
  {
    storage::RawDb db(db_path());
    // Every page stored two outputs in each crawl, and the vectors are one per URL.
    ASSERT_EQ(db.scalar("SELECT count(*) FROM analyzer_outputs ao JOIN pages p ON p.id = "
                        "ao.page_id WHERE p.url = '" +
                        site_.url("/b") + "' AND p.crawl_session_id = '" + second + "'"),
              "2");
    ASSERT_EQ(db.scalar("SELECT count(*) FROM page_vectors"), "4");
  }

  EXPECT_EQ(paths("pages about shoes", second), Paths{"/"});
  EXPECT_EQ(paths("pages about boots", second), Paths{"/b"});
  EXPECT_EQ(paths("pages about boots", first), Paths{"/old"});
  EXPECT_EQ(paths("pages about walking not about socks", second), (Paths{"/", "/b"}));
}

}  // namespace
}  // namespace tarvelin::crawler
