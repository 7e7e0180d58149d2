// Site findings are not pages: a crawl whose AI-readiness audit stored an llms.txt finding, and
// whose origin's field data sits on a row of its own, has one page count, the same in its
// completion line, its session record, the HTML index, the sitemap graph and the answer to
// "how many pages?"; the index shows the findings once, apart from the pages.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/regex.h"
#include "crawl_logic/crawl_run.h"
#include "quarnel/output/report_outputs.h"
#include "quarnel/questions/metrics_question_engine.h"
#include "quarnel/storage/database.h"
#include "quarnel/storage/statements_sessions.h"
#include "storage/crawl_db_fixture.h"
#include "support/http_server.h"
#include "support/log_lines.h"
#include "support/temp_dir.h"

namespace tarvelin::output {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::Response;

class SiteFindingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Three pages and no llms.txt, so the audit stores its finding.
    site_.route("GET", "/robots.txt", Response(200, "User-agent: *\nAllow: /\n"));
    site_.route("GET", "/",
                Response::html("<html><head><title>Home</title></head><body><p>Welcome.</p>"
                               "<a href=\"/about\">About</a> <a href=\"/gone\">Gone</a>"
                               "</body></html>"));
    site_.route("GET", "/about",
                Response::html("<html><head><title>About</title></head><body><p>About.</p>"
                               "<a href=\"/\">Home</a></body></html>"));
    site_.route("GET", "/gone", Response::html("<html><body><p>Gone.</p></body></html>", 404));
    CrawlConfig config = CrawlConfig::with_url(site_.url("/"));
    config.db_path = db_path();
    config.rate_limit = 0;
    const CrawlRunResult<std::string> result = run_crawl(config, std::nullopt);
    ASSERT_TRUE(result) << result.error().message;
    session_ = *result;
    // The origin's field data, as the field-data step stores it (the step needs the Chrome UX
    // Report service, which this test does not run).
    storage::RawDb db(db_path());
    db.exec(
        "INSERT INTO pages (url, html_content, request_headers, response_headers, status_code, "
        "crawl_timestamp, crawl_config, app_version, crawl_session_id) VALUES ('" +
        site_.url("/") +
        "', '', '{}', '{}', 0, '2099-01-01T00:00:00Z', '{\"field_vitals\":true}', "
        "'1', '" +
        session_ + "')");
    db.exec(
        "INSERT INTO analyzer_outputs (page_id, analyzer_name, output_data, created_at) SELECT "
        "max(id), 'field_vitals', '{\"key\":\"" +
        site_.url("") +
        "\",\"scope\":\"origin\",\"form_factor\":\"PHONE\",\"lcp_ms\":2100.0}', 'x' FROM pages");
  }

  std::string db_path() const { return dir_.file("crawl.db").string(); }

  // The page count of the "Database finalized" line.
  std::string completion_count() const {
    static const base::Regex& finalized = base::Regex::builtin(R"(pages: (\d+)\)$)");
    for (const std::string& line : lines_.lines()) {
      if (!line.starts_with("Database finalized")) continue;
      if (const auto groups = finalized.captures(line)) return std::string(groups->group(1)->text);
    }
    return "none";
  }

  nlohmann::json ask(const std::string& question) {
    auto answer = questions::query_crawl_metrics_nl(db_path(), session_, question, false);
    EXPECT_TRUE(answer) << question;
    return answer ? (*answer)["value"] : nlohmann::json();
  }

  testing::TempDir dir_;
  testing::TestHttpServer site_;
  LogLines lines_;
  std::string session_;
};

TEST_F(SiteFindingsTest, EveryPlaceCountsTheSamePages) {
  storage::RawDb db(db_path());
  ASSERT_EQ(db.scalar("SELECT count(*) FROM pages WHERE crawl_config = '{\"ai_readiness\":true}'"),
            "1");
  EXPECT_EQ(completion_count(), "3");
  auto database = storage::open_crawl_database(db_path());
  ASSERT_TRUE(database);
  auto sessions = storage::list_crawl_sessions(*database);
  ASSERT_TRUE(sessions);
  ASSERT_EQ(sessions->size(), 1u);
  EXPECT_EQ(sessions->front().total_pages, 3);

  EXPECT_EQ(ask("How many pages are there?"), 3);
  const nlohmann::json listed = ask("List the crawled pages");
  ASSERT_EQ(listed.size(), 3u) << listed.dump();
  EXPECT_THAT(listed.dump(), Not(HasSubstr("llms.txt")));
  EXPECT_EQ(ask("Show the page count trend")[0]["page_count"], 3);

  const std::string folder = dir_.file("report").string();
  ASSERT_TRUE(
      generate_report_outputs(db_path(), session_, OutputFormat::kHtmlFolder, folder, {}).ok());
  const std::string index = testing::TempDir::read(folder + "/index.html");
  EXPECT_THAT(index, HasSubstr("Pages Analyzed</div><div class=\"metric-value metric-pages\">3<"));
  // The findings stand once, apart; the page lists hold none of them.
  const std::size_t findings = index.find("<h2>Site Findings</h2>");
  const std::size_t top = index.find("<h2>Top Pages with Most Issues</h2>");
  ASSERT_NE(findings, std::string::npos);
  ASSERT_LT(findings, top);
  const std::string apart = index.substr(findings, top - findings);
  EXPECT_THAT(apart, HasSubstr(site_.url("/llms.txt")));
  EXPECT_THAT(apart, HasSubstr("No /llms.txt found."));
  EXPECT_THAT(apart, HasSubstr("Field data"));
  const std::string lists = index.substr(top);
  EXPECT_THAT(lists, Not(HasSubstr("llms.txt")));
  std::size_t home_links = 0;
  std::string home_link = ">";
  home_link += site_.url("/");
  home_link += "</a>";
  for (std::size_t at = lists.find(home_link); at != std::string::npos;
       at = lists.find(home_link, at + 1)) {
    ++home_links;
  }
  EXPECT_EQ(home_links, 2u);  // once among the top pages, once by path depth

  const std::string sitemap = dir_.file("sitemap.html").string();
  ASSERT_TRUE(
      generate_report_outputs(db_path(), session_, OutputFormat::kSitemap, sitemap, {}).ok());
  const std::string page = testing::TempDir::read(sitemap);
  const std::size_t nodes = page.find("\"nodes\":[");
  const std::size_t links = page.find("],\"links\":[");
  ASSERT_NE(nodes, std::string::npos);
  const std::string node_text = page.substr(nodes, links - nodes);
  std::size_t node_count = 0;
  for (std::size_t at = node_text.find("{\"id\":"); at != std::string::npos;
       at = node_text.find("{\"id\":", at + 1)) {
    ++node_count;
  }
  EXPECT_EQ(node_count, 3u);
  EXPECT_THAT(node_text, Not(HasSubstr("llms.txt")));

  // The data exports keep the findings as stored.
  const std::string jsonl = dir_.file("all.jsonl").string();
  ASSERT_TRUE(generate_report_outputs(db_path(), session_, OutputFormat::kJsonl, jsonl, {}).ok());
  EXPECT_THAT(testing::TempDir::read(jsonl), HasSubstr(site_.url("/llms.txt")));
}

}  // namespace
}  // namespace tarvelin::output
