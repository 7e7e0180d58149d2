// The field-data step inside a whole crawl run: when it runs, what it needs, what it stores.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "crawl_logic/crawl_run.h"
#include "quarnel/storage/database.h"
#include "quarnel/storage/statements_pages.h"
#include "support/http_server.h"
#include "support/log_lines.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

namespace tarvelin {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// Both the fake API's route and the client's endpoint are built from this path, so the two stay in
// step.
constexpr char kPath[] = "/v1/records:queryRecord";

class FieldDataCrawlTest : public ::testing::Test {
 protected:
  // Sets up a two-page site and a fake field-data API. CRUX_API_KEY is cleared first, so a key in
  // the developer's own environment cannot change a result; a test that needs one sets it before
  // calling run_crawl.
  FieldDataCrawlTest() {
    environment_.set("CRUX_API_KEY", std::nullopt);
    // The link to /b gives the crawl its second page. Two URLs plus the origin make the three
    // requests that the first test expects.
    site_.route(
        "GET", "/",
        testing::Response::html(
            "<html><head><title>Home</title></head><body><a href=\"/b\">b</a></body></html>"));
    site_.route("GET", "/b", testing::Response::html("<html><body><p>B</p></body></html>"));
    // Every query gets this same record whatever its body asks for, so each target counts as found
    // and none as having too little traffic.
    api_.route(
        "POST", kPath,
        testing::Response(
            200,
            R"({"record":{"metrics":{"largest_contentful_paint":{"percentiles":{"p75":1800}}}}})",
            {{"Content-Type", "application/json"}}));
    // The seams send the field-data client to the local server, so a test must pass them to
    // run_crawl for its queries to be seen by api_. The 1 ms interval keeps the spacing between
    // queries from slowing the tests.
    seams_.field_data.client = {api_.url(kPath), std::chrono::seconds(5)};
    seams_.field_data.query_interval = std::chrono::milliseconds(1);
  }

  CrawlConfig config(const std::string& profile = "full") const {
    CrawlConfig config = CrawlConfig::with_url(site_.url("/"));
    config.db_path = dir_.file("crawl.db").string();
    config.rate_limit = 0;
    config.audit_profile = profile;
    return config;
  }

  // Picks the step's own lines out of the crawl's log, in logged order, so that a test can compare
  // the whole sequence. The search is case-sensitive, hence both spellings of "field".
  std::vector<std::string> field_lines() const {
    std::vector<std::string> found;
    for (const std::string& line : lines_.lines()) {
      if (line.find("field performance data") != std::string::npos ||
          line.find("Field performance data") != std::string::npos ||
          line.find("CrUX") != std::string::npos) {
        found.push_back(line);
      }
    }
    return found;
  }

  testing::TempDir dir_;
  testing::ScopedEnvironment environment_;
  testing::TestHttpServer site_;
  testing::TestHttpServer api_;
  CrawlRunSeams seams_;
  LogLines lines_;
};

TEST_F(FieldDataCrawlTest, WithTheKeyFromTheEnvironmentEveryFetchedPageAndTheOriginAreQueried) {
  environment_.set("CRUX_API_KEY", "  env-key-7f3a  ");
  const CrawlRunResult<std::string> result = run_crawl(config(), std::nullopt, seams_);
  ASSERT_TRUE(result) << result.error().message;

  EXPECT_THAT(field_lines(),
              ::testing::ElementsAre(
                  "Requesting field performance data for 2 URLs plus the origin.",
                  "Field performance data: 3 records found, 0 targets had too little traffic to "
                  "report."));
  const auto requests = api_.requests();
  // The origin is queried first and the start URL second. The body of the third request is not
  // compared.
  ASSERT_EQ(requests.size(), 3u);
  // The variable was set with blanks on both sides; the key reaches the query string without them.
  EXPECT_EQ(requests[0].query, "key=env-key-7f3a");
  EXPECT_EQ(requests[0].body, R"({"origin":")" + site_.base_url() + R"("})");
  EXPECT_EQ(requests[1].body, R"({"url":")" + site_.url("/") + R"("})");

  auto database = storage::open_crawl_database(dir_.file("crawl.db").string());
  ASSERT_TRUE(database);
  // The page is looked up under the session id that run_crawl returned. /b was found through a
  // link, so its field_vitals output shows that results are stored for more than the start URL.
  auto page = storage::get_page_by_url(*database, site_.url("/b"), *result);
  ASSERT_TRUE(page && page->has_value());
  auto outputs = storage::get_analyzer_outputs(*database, *(*page)->id);
  ASSERT_TRUE(outputs);
  EXPECT_THAT(*outputs, Contains(::testing::Field(&storage::AnalyzerOutputRecord::analyzer_name,
                                                  "field_vitals")));
  EXPECT_THAT(lines_.lines(), Not(Contains(HasSubstr("env-key-7f3a"))));
  // Neither the pages' stored configuration texts nor any other row carries the key.
  std::stringstream bytes;
  // SQLite in WAL mode can hold recent rows in the -wal file before they reach the main one, so
  // both are searched as raw bytes. A file that does not exist is skipped.
  for (const char* name : {"crawl.db", "crawl.db-wal"}) {
    std::ifstream file(dir_.file(name), std::ios::binary);
    if (file) bytes << file.rdbuf();
  }
  EXPECT_THAT(bytes.str(), Not(HasSubstr("env-key-7f3a")));
}

TEST_F(FieldDataCrawlTest, DeviceSetsTheFormFactor) {
  environment_.set("CRUX_API_KEY", "k");
  CrawlConfig with_device = config();
  // The capitals and the trailing space are deliberate: the device must still be recognised and
  // sent as PHONE.
  with_device.device = "MOBILE ";
  // With no page URLs allowed, the origin is still queried, which leaves exactly one request to
  // inspect.
  with_device.crux_max_urls = 0;
  ASSERT_TRUE(run_crawl(with_device, std::nullopt, seams_));
  const auto requests = api_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].body, R"({"formFactor":"PHONE","origin":")" + site_.base_url() + R"("})");
}

TEST_F(FieldDataCrawlTest, WithoutAKeyOnlyTheNoKeyLine) {
  // A missing key does not fail the crawl; the step logs one line and sends nothing.
  ASSERT_TRUE(run_crawl(config(), std::nullopt, seams_));
  EXPECT_THAT(field_lines(),
              ::testing::ElementsAre(
                  "No CrUX API key, so field performance data was skipped. Set --crux-api-key or "
                  "CRUX_API_KEY to report what real users measured."));
  EXPECT_EQ(api_.request_count(), 0u);
}

TEST_F(FieldDataCrawlTest, ProfileWithoutTheCategoryRunsNothingOfTheStep) {
  // With a key present, only the profile can be what keeps the step quiet, and even the no-key
  // line must not appear.
  environment_.set("CRUX_API_KEY", "k");
  ASSERT_TRUE(run_crawl(config("standard"), std::nullopt, seams_));
  EXPECT_TRUE(field_lines().empty());
  EXPECT_EQ(api_.request_count(), 0u);
}

TEST_F(FieldDataCrawlTest, GuardedCrawlsUseNoKey) {
  environment_.set("CRUX_API_KEY", "k");
  CrawlConfig guarded = config();
  guarded.enable_net_guard = true;
  // The result is left unchecked because the guard refuses the site's loopback address, so the
  // crawl itself need not succeed. What matters is that a key in the environment leads to no
  // query.
  run_crawl(guarded, std::nullopt, seams_);
  EXPECT_EQ(api_.request_count(), 0u);
  EXPECT_THAT(lines_.lines(), Not(Contains(HasSubstr("Requesting field performance data"))));
}

}  // namespace
}  // namespace tarvelin
