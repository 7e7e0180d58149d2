/*
 * Builds crawlers with create_crawler from small configs and checks which variant alternative
 * comes out, what its robots flag holds and what was written. Two outputs are watched apart:
 * LogLines captures the printed lines, while the fixture points the log file setting at a
 * temporary file and reads the factory's records back from it. The log file must be set before
 * create_crawler runs, which SetUp sees to. The last two tests look at the client a RequestCrawler
 * carries, once where it cannot be built and once by fetching a page through it.
 */
#include "quarnel/crawler/factory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "quarnel/log/log_file_setting.h"
#include "support/http_server.h"
#include "support/log_lines.h"
#include "support/temp_dir.h"

namespace tarvelin::crawler {
namespace {

// Checked at compile time, so a change that breaks the Crawler concept for RequestCrawler stops
// the build instead of failing a test.
static_assert(Crawler<RequestCrawler>);

// The factory's plain records go to the log file only.
class FactoryTest : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so no test runs against a log file
  // that was not set.
  void SetUp() override { ASSERT_TRUE(set_log_file_setting(log_path_)); }
  void TearDown() override { set_log_file_setting(""); }

  // Reads the whole log file and keeps, from each line with the factory's marker, only the text
  // after it. What a line holds before the marker is dropped and lines without it are skipped, so
  // tests can compare exact messages.
  std::vector<std::string> factory_records() const {
    std::vector<std::string> records;
    std::istringstream in(testing::TempDir::read(log_path_));
    const std::string marker = "tarvelin_lib::quarnel::crawler::factory: ";
    for (std::string line; std::getline(in, line);) {
      if (const auto at = line.find(marker); at != std::string::npos) {
        records.push_back(line.substr(at + marker.size()));
      }
    }
    return records;
  }

  // Must stay declared before log_path_, whose initializer asks it for the file name; members are
  // initialized in the order of their declaration.
  testing::TempDir dir_;
  std::string log_path_ = dir_.file("crawl.log").string();
};

// Just one of the four analyzer flags is set, so a record that mixed them up would not match the
// expected text.
CrawlConfig config_with(bool spa, bool ignore_robots) {
  CrawlConfig config = CrawlConfig::with_url("https://example.com/");
  config.spa = spa;
  config.ignore_robots = ignore_robots;
  config.use_deepseek = true;
  config.user_agent = "My Agent/1.0 (x)";
  return config;
}

// Expects one of these two alternatives: get_if gives null for another one, and the second result
// is used without a check. The browser branch returns a reference into the variant, so the crawler
// must outlive it.
const CrawlerState& state_of(const AnyCrawler& crawler) {
  if (const auto* request = std::get_if<RequestCrawler>(&crawler)) return request->state();
  return std::get_if<BrowserCrawler>(&crawler)->state;
}

TEST_F(FactoryTest, SpaChoosesTheBrowserCrawler) {
  LogLines log;
  const AnyCrawler crawler =
      create_crawler(config_with(true, false), CategoryFilter(AuditProfile::kFull));
  EXPECT_TRUE(std::holds_alternative<BrowserCrawler>(crawler));
  EXPECT_TRUE(state_of(crawler).robots_cache->respect_robots.load());
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(
      factory_records(),
      (std::vector<std::string>{"Creating crawler with is_spa=true, disable_external_links=false, "
                                "use_anthropic_analyzer=false, use_deepseek_analyzer=true, "
                                "use_openai_analyzer=false, use_gemini_analyzer=false, "
                                "user_agent=My Agent/1.0 (x)",
                                "Using BrowserCrawler"}));
}

TEST_F(FactoryTest, OtherwiseTheRequestCrawler) {
  const AnyCrawler crawler =
      create_crawler(config_with(false, false), CategoryFilter(AuditProfile::kFull));
  ASSERT_TRUE(std::holds_alternative<RequestCrawler>(crawler));
  const auto& request = std::get<RequestCrawler>(crawler);
  EXPECT_TRUE(request.guard_setup_error().ok());
  EXPECT_FALSE(request.network_guard());
  const auto records = factory_records();
  ASSERT_EQ(records.size(), 2u);
  // rfind with position 0 can match only at the start, so this is a prefix test; the rest of the
  // record is compared in full in the browser test.
  EXPECT_EQ(records[0].rfind("Creating crawler with is_spa=false, ", 0), 0u);
  EXPECT_EQ(records[1], "Using RequestCrawler");
}

TEST_F(FactoryTest, IgnoringRobotsClearsTheFlagAndLogsOnce) {
  for (const bool spa : {false, true}) {
    // Made anew in each pass, so the single expected line belongs to this crawler alone.
    LogLines log;
    const AnyCrawler crawler =
        create_crawler(config_with(spa, true), CategoryFilter(AuditProfile::kFull));
    EXPECT_FALSE(state_of(crawler).robots_cache->respect_robots.load());
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Ignoring robots.txt rules (--ignore-robots)"});
  }
}

TEST_F(FactoryTest, GuardedCrawlerWithoutClientReportsTheSetUpError) {
  CrawlConfig config = config_with(false, false);
  // A line break cannot stand in a header value, so no client can be built with this user agent.
  config.user_agent = "line\nbreak";
  config.enable_net_guard = true;
  const AnyCrawler guarded = create_crawler(config, CategoryFilter(AuditProfile::kFull));
  const auto& request = std::get<RequestCrawler>(guarded);
  EXPECT_TRUE(request.network_guard());
  const auto client = request.guard_setup_error();
  ASSERT_FALSE(client.ok());
  EXPECT_EQ(client.error().message(), "The network guard could not be set up");

  // The same bad user agent is no error without the guard: only a guarded crawl must not go on
  // with another client.
  config.enable_net_guard = false;
  EXPECT_TRUE(std::get<RequestCrawler>(create_crawler(config, CategoryFilter(AuditProfile::kFull)))
                  .guard_setup_error()
                  .ok());
}

TEST_F(FactoryTest, RequestCrawlerFetchesThroughItsClient) {
  testing::TestHttpServer server;
  server.route("GET", "/", testing::Response::html("<h1>home</h1>"));
  CrawlConfig config = CrawlConfig::with_url(server.url("/"));
  const AnyCrawler crawler = create_crawler(config, CategoryFilter(AuditProfile::kFull));
  // Despite its name, the call yields the crawler's client when it is ok, and that client makes
  // the fetch below.
  const auto client = std::get<RequestCrawler>(crawler).guard_setup_error();
  ASSERT_TRUE(client.ok());
  const FetchResult result = RequestCrawler::fetch_page(client.value(), server.url("/"));
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(parse_fetch_envelope(result.value().envelope_text()).content, "<h1>home</h1>");
}

}  // namespace
}  // namespace tarvelin::crawler
