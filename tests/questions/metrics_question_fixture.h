// A small crawl database for the question engine, written with plain SQL: tables with only
// the columns the questions read and without constraints, so rows a damaged or foreign file
// may hold (a null title, a null session) can be written too.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "quarnel/questions/metrics_question_engine.h"
#include "storage/crawl_db_fixture.h"
#include "support/temp_dir.h"

namespace tarvelin::questions {

// Session "s1" holds five pages (two broken), their outputs (TTFB, web-vitals score, a critical
// issue in two outputs) and four page vectors, and two site findings stored as page rows (an
// AI-readiness row with a critical issue and the origin's field data with a slow TTFB and a
// low score), which no question counts, lists or ranks as pages; "s0" holds one older page.
// Four crawls of three hosts are recorded.
inline constexpr const char* kShopFixture = R"sql(
CREATE TABLE crawl_metadata (id INTEGER PRIMARY KEY, crawl_session_id TEXT, start_url TEXT,
                             start_time TEXT);
CREATE TABLE pages (id INTEGER PRIMARY KEY, url TEXT, status_code INTEGER,
                    crawl_session_id TEXT, crawl_config TEXT DEFAULT '{}');
CREATE TABLE analyzer_outputs (id INTEGER PRIMARY KEY, page_id INTEGER, analyzer_name TEXT,
                               output_data TEXT);
CREATE TABLE page_vectors (id INTEGER PRIMARY KEY, url TEXT, title TEXT, crawl_session_id TEXT);
INSERT INTO crawl_metadata VALUES
  (1, 's0', 'https://www.Shop.test/', '2024-01-01T10:00:00+00:00'),
  (2, 's1', 'https://shop.test/', '2024-03-01T10:00:00+02:00'),
  (3, 's2', 'https://blog.shop.test/start', '2024-02-01T10:00:00+00:00'),
  (4, 's3', 'https://notshop.test/', '2024-02-15T10:00:00+00:00');
INSERT INTO pages (id, url, status_code, crawl_session_id) VALUES
  (1, 'https://shop.test/', 200, 's1'),
  (2, 'https://shop.test/blog/first-post', 200, 's1'),
  (3, 'https://shop.test/pricing', 200, 's1'),
  (4, 'https://shop.test/missing', 404, 's1'),
  (5, 'https://shop.test/careers', 500, 's1'),
  (6, 'https://shop.test/', 200, 's0');
INSERT INTO analyzer_outputs VALUES
  (1, 1, 'complete_analysis', '{"ttfb_millis":120,"web_vitals_score":90.5}'),
  (2, 2, 'complete_analysis', '{"ttfb_millis":500,"web_vitals_score":70}'),
  (3, 3, 'complete_analysis', '{"ttfb_millis":501,"web_vitals_score":80}'),
  (4, 3, 'warnings', '[{"key":"x","severity":"critical"}]'),
  (5, 5, 'complete_analysis', '{"ttfb_millis":2500,"web_vitals_score":60,"issues":[{"severity":"critical"}]}'),
  (6, 6, 'complete_analysis', '{"ttfb_millis":9000,"web_vitals_score":1}');
INSERT INTO pages VALUES
  (20, 'https://shop.test/llms.txt', 0, 's1', '{"ai_readiness":true}'),
  (21, 'https://shop.test/', 0, 's1', '{"field_vitals":true}');
INSERT INTO analyzer_outputs VALUES
  (20, 20, 'warnings', '[{"key":"ai_readiness.llms_txt_missing","severity":"critical"}]'),
  (21, 21, 'field_vitals', '{"ttfb_millis":9999,"web_vitals_score":1}');
INSERT INTO page_vectors VALUES
  (1, 'https://shop.test/', 'Shop Home', 's1'),
  (2, 'https://shop.test/blog/first-post', 'Our First Blog Post', 's1'),
  (3, 'https://shop.test/pricing', 'Pricing Plans', 's1'),
  (4, 'https://shop.test/careers', 'Careers at Shop', 's1'),
  (5, 'https://shop.test/', 'Old Pricing Blog', 's0');
)sql";

class MetricsQuestionTest : public ::testing::Test {
 protected:
  void SetUp() override { write_fixture(kShopFixture); }

  void write_fixture(const std::string& sql) {
    std::filesystem::remove(db_path());
    storage::RawDb db(db_path());
    db.exec("BEGIN;" + sql + "COMMIT;");
  }

  std::string db_path() const { return dir_.file("crawl.db").string(); }

  // The answer of a question that must succeed.
  nlohmann::json ask(const std::string& question, const std::string& session = "s1",
                     bool explain = false) {
    auto answer = query_crawl_metrics_nl(db_path(), session, question, explain);
    if (!answer) {
      ADD_FAILURE() << question << ": " << answer.error();
      return nullptr;
    }
    return std::move(answer).value();
  }

  testing::TempDir dir_;
};

}  // namespace tarvelin::questions
