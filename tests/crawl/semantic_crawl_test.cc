// Crawls with semantic analysis on: every page's result carries its n-grams, and the pages
// with real text store a vector row with the n-grams of their semantic text. A tiny random
// model stands in for the sentence model.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "crawl_site_fixture.h"
#include "quarnel/semantic/vector_storage.h"
#include "support/bert_model_fixture.h"

namespace tarvelin::crawler {
namespace {

using ::testing::ElementsAre;
using testing::Response;

const std::string kText =
    "Garden tools make light work of every border. Spades dig deep beds, rakes level the soil "
    "and hoes keep weeds down between rows of beans, so a small shed of good tools serves a "
    "whole allotment through the year.";

std::string page_with_body(const std::string& title, const std::string& body) {
  return "<!DOCTYPE html><html><head><title>" + title + "</title></head><body>" + body +
         "</body></html>";
}

class SemanticCrawlTest : public CrawlSiteTest {
 protected:
  // Starts a crawl with semantic analysis on; with `model`, a tiny model and the store are in
  // place as the crawl run's model step leaves them.
  void start_semantic(bool model) {
    CrawlConfig semantic_config = config();
    semantic_config.enable_semantic_analysis = true;
    start(semantic_config);
    if (!model) return;
    CrawlerState& state = crawler_->state();
    const model::BertConfig config = testing::tiny_config(30522);
    state.embedding_generator->put(
        testing::embedding_generator(config, testing::random_bert_weights(config, 3)));
    auto store = semantic::VectorStorage::open(db_path());
    ASSERT_TRUE(store) << store.error().message();
    state.vector_store->put(std::move(store).value());
  }

  nlohmann::json analysis(const std::string& path) {
    return nlohmann::json::parse(output_of(site_.url(path), "complete_analysis"));
  }

  // The stored vector rows: url, title, ngrams_2.
  std::vector<std::vector<std::optional<std::string>>> vector_rows() {
    storage::RawDb db(db_path());
    return db.rows("SELECT url, title, ngrams_2 FROM page_vectors ORDER BY url");
  }
};

TEST_F(SemanticCrawlTest, PagesWithRealTextStoreTheirVectorAndSemanticNgrams) {
  const std::string links =
      "<a href=\"/short\">Short</a> <a href=\"/moved\">Moved</a> <a href=\"/feed.xml\">Feed</a>";
  site_.route("GET", "/",
              Response::html(page_with_body("Garden tools", "<p>" + kText + "</p><div>" + links +
                                                                " filler words here</div>")));
  site_.route("GET", "/short",
              Response::html(page_with_body("Short", "<p>A few words on rakes.</p>")));
  // A redirect with a full page of text is still left out.
  site_.route("GET", "/moved",
              Response(301, page_with_body("Garden tools", "<p>" + kText + "</p>"),
                       {{"Location", "/"}, {"Content-Type", "text/html"}}));
  site_.route(
      "GET", "/feed.xml",
      Response(200,
               "<?xml version=\"1.0\"?><rss><channel><title>" + kText + "</title></channel></rss>",
               {{"Content-Type", "application/xml"}}));
  start_semantic(true);
  crawl({site_.url("/")});

  const auto rows = vector_rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], site_.url("/"));
  EXPECT_EQ(rows[0][1], "Garden tools");
  const auto stored_pairs = nlohmann::json::parse(rows[0][2].value_or("null"));
  EXPECT_EQ(stored_pairs["tools garden"], 1);  // from the title into the paragraph
  EXPECT_FALSE(stored_pairs.contains("filler words"));

  // The page result holds the same n-grams; pages left out keep those of their whole text.
  const nlohmann::json home = analysis("/");
  EXPECT_EQ(home["ngrams_2"], stored_pairs);
  EXPECT_EQ(analysis("/short")["ngrams_1"], nlohmann::json({{"rakes", 1}, {"words", 1}}));
  EXPECT_TRUE(analysis("/moved")["ngrams_1"].contains("garden"));
  EXPECT_TRUE(analysis("/feed.xml")["ngrams_1"].is_object());
}

TEST_F(SemanticCrawlTest, WithoutAModelPagesKeepTheirKeywordNgrams) {
  site_.route("GET", "/",
              Response::html(
                  page_with_body("Garden tools", "<p>" + kText + "</p><div>filler words</div>")));
  start_semantic(false);
  crawl({site_.url("/")});

  EXPECT_THAT(vector_rows(), ElementsAre());
  EXPECT_EQ(analysis("/")["ngrams_2"]["filler words"], 1);
}

}  // namespace
}  // namespace tarvelin::crawler
