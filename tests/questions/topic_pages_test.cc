// Topic answers over a database of two crawls of one site: every page is listed once, however
// many outputs it stored, and only pages of the crawl asked about appear, with word matching
// and with the vectors of an installed sentence model (one of the real shape, random weights).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "metrics_question_fixture.h"
#include "support/bert_model_fixture.h"
#include "support/scoped_environment.h"

namespace tarvelin::questions {
namespace {

using nlohmann::json;

// Two crawls of store.test, each page stored with its complete analysis and its warnings, and
// the origin's field data stored as a page row under the home page's URL in the second crawl.
// The page vectors are kept one per URL, so a page of both crawls has the vector of the later
// one, and /winter-boots, crawled first only, keeps the vector of the first.
constexpr const char* kTwoCrawls = R"sql(
CREATE TABLE crawl_metadata (id INTEGER PRIMARY KEY, crawl_session_id TEXT, start_url TEXT,
                             start_time TEXT);
CREATE TABLE pages (id INTEGER PRIMARY KEY, url TEXT, status_code INTEGER,
                    crawl_session_id TEXT, crawl_config TEXT DEFAULT '{}');
CREATE TABLE analyzer_outputs (id INTEGER PRIMARY KEY, page_id INTEGER, analyzer_name TEXT,
                               output_data TEXT);
CREATE TABLE page_vectors (id INTEGER PRIMARY KEY, url TEXT UNIQUE, title TEXT,
                           crawl_session_id TEXT);
INSERT INTO crawl_metadata VALUES
  (1, 'c1', 'https://store.test/', '2024-01-01T10:00:00+00:00'),
  (2, 'c2', 'https://store.test/', '2024-02-01T10:00:00+00:00');
INSERT INTO pages (id, url, status_code, crawl_session_id) VALUES
  (1, 'https://store.test/', 200, 'c1'),
  (2, 'https://store.test/boots', 200, 'c1'),
  (3, 'https://store.test/shoes', 200, 'c1'),
  (4, 'https://store.test/winter-boots', 200, 'c1'),
  (11, 'https://store.test/', 200, 'c2'),
  (12, 'https://store.test/boots', 200, 'c2'),
  (13, 'https://store.test/shoes', 200, 'c2'),
  (14, 'https://store.test/sale', 200, 'c2');
INSERT INTO pages VALUES (15, 'https://store.test/', 0, 'c2', '{"field_vitals":true}');
INSERT INTO analyzer_outputs (page_id, analyzer_name, output_data) VALUES
  (1, 'complete_analysis', '{"ttfb_millis":100}'), (1, 'warnings', '[{"key":"a"}]'),
  (2, 'complete_analysis', '{"ttfb_millis":900}'), (2, 'warnings', '[{"key":"a"}]'),
  (3, 'complete_analysis', '{"ttfb_millis":900}'), (3, 'warnings', '[{"key":"a"}]'),
  (4, 'complete_analysis', '{"ttfb_millis":900}'), (4, 'warnings', '[{"key":"a"}]'),
  (11, 'complete_analysis', '{"ttfb_millis":100}'), (11, 'warnings', '[{"key":"a"}]'),
  (12, 'warnings', '[{"key":"a"}]'), (12, 'complete_analysis', '{"ttfb_millis":200}'),
  (13, 'warnings', '[{"key":"a"}]'), (13, 'complete_analysis', '{"ttfb_millis":500}'),
  (14, 'complete_analysis', '{"ttfb_millis":600}'), (14, 'warnings', '[{"key":"a"}]'),
  (15, 'field_vitals', '{"ttfb_millis":9999}');
INSERT INTO page_vectors VALUES
  (4, 'https://store.test/winter-boots', 'Winter Boots Guide', 'c1'),
  (5, 'https://store.test/', 'Shoe Store', 'c2'),
  (6, 'https://store.test/boots', 'Walking Boots', 'c2'),
  (7, 'https://store.test/shoes', 'Running Shoes', 'c2'),
  (8, 'https://store.test/sale', 'Boots on Sale', 'c2');
)sql";

class TopicPagesTest : public MetricsQuestionTest {
 protected:
  void SetUp() override { write_fixture(kTwoCrawls); }

  // The URLs of a topic answer, in answer order, without the common prefix.
  std::vector<std::string> paths(const std::string& question, const std::string& session) {
    std::vector<std::string> found;
    const json answer = ask(question, session);
    EXPECT_EQ(answer["metric"], "topic_pages") << question;
    for (const json& row : answer["value"]) {
      const std::string url = row["url"];
      found.push_back(url.substr(std::string("https://store.test").size()));
    }
    return found;
  }
};

using Paths = std::vector<std::string>;

TEST_F(TopicPagesTest, EachPageOfTheAskedCrawlOnce) {
  const struct {
    const char* question;
    const char* session;
    Paths expected;
  } cases[] = {
      {"pages about shoes", "c2", {"/", "/shoes"}},
      {"pages about boots", "c2", {"/boots", "/sale"}},
      {"pages about boots", "c1", {"/winter-boots"}},
      {"pages about pricing", "c2", {}},
      {"List of pages that are not about boots", "c2", {"/", "/shoes"}},
      {"pages about boots not about sale", "c2", {"/boots"}},
      {"pages about boots but not about sale", "c2", {"/boots"}},
      {"show pages about boots and not sale", "c2", {"/boots"}},
      // A page passes the floor on its own crawl's TTFB, whichever of its outputs holds it: not
      // on the earlier crawl's 900 ms, nor on the origin's field data under the home page.
      {"pages about boots with slow ttfb over 300 ms", "c2", {"/sale"}},
      {"pages about shoes with slow ttfb over 300 ms", "c2", {"/shoes"}},
      {"pages about boots with slow ttfb over 800 ms", "c1", {"/winter-boots"}},
      {"pages about shoes with slow ttfb over 800 ms", "c2", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(paths(c.question, c.session), c.expected) << c.question << " in " << c.session;
  }
  EXPECT_EQ(ask("compare boots vs shoes", "c2")["value"].dump(),
            R"({"left_count":2,"left_topic":"boots","right_count":2,"right_topic":"shoes"})");
}

// A file written before page vectors were kept one per URL may hold a URL twice in a crawl.
TEST_F(TopicPagesTest, RepeatedVectorRowsOfAPageCountOnce) {
  write_fixture(std::string(kTwoCrawls) +
                "CREATE TABLE old_vectors AS SELECT * FROM page_vectors;"
                "DROP TABLE page_vectors;"
                "CREATE TABLE page_vectors (id INTEGER PRIMARY KEY, url TEXT, title TEXT, "
                "crawl_session_id TEXT);"
                "INSERT INTO page_vectors SELECT * FROM old_vectors;"
                "INSERT INTO page_vectors (url, title, crawl_session_id) VALUES "
                "('https://store.test/boots', 'Boots Again', 'c2');");
  EXPECT_EQ(paths("pages about boots", "c2"), (Paths{"/boots", "/sale"}));
  EXPECT_EQ(ask("pages about boots", "c2")["value"][0]["title"], "Walking Boots");
  EXPECT_EQ(ask("compare boots vs shoes", "c2")["value"]["left_count"], 2);
}

// An installed sentence model of the real shape with random weights: vector matching decides
// more pages than the words do, and still lists each page of the asked crawl once.
TEST_F(TopicPagesTest, VectorMatchingListsEachPageOfTheAskedCrawlOnce) {
  const std::filesystem::path model = dir_.file("model/model.safetensors");
  testing::write_safetensors(model, testing::random_bert_weights(testing::full_shape_config(), 7));
  testing::ScopedEnvironment env("DISPATCHER_TOPIC_ENABLE_VECTOR", "on");
  env.set("TVLN_MODEL_PATH", model.parent_path().string());
  env.set("XDG_DATA_HOME", dir_.path().string());
  // Any vector of the page at all lets it in, so the answer is every page of the crawl.
  env.set("DISPATCHER_TOPIC_MATCH_THRESHOLD", "-2");
  const std::map<std::string, Paths> crawls = {{"c1", {"/winter-boots"}},
                                               {"c2", {"/", "/boots", "/shoes", "/sale"}}};
  for (const auto& [session, pages] : crawls) {
    const json answer = ask("pages about hiking gear", session);
    EXPECT_EQ(answer["retrieval"]["fallback_used"], false) << answer.dump();
    EXPECT_EQ(paths("pages about hiking gear", session), pages) << session;
  }
}

}  // namespace
}  // namespace tarvelin::questions
