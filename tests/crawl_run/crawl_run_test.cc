// The crawl run's paths that a host cannot reach through the C interface: a job id, and a
// crawl with the network guard on.
#include "crawl_logic/crawl_run.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/env.h"
#include "crawl_logic/crawl_run_task.h"

#include "storage/crawl_db_fixture.h"
#include "support/http_server.h"
#include "support/log_lines.h"
#include "support/temp_dir.h"

namespace tarvelin {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

class CrawlRunTest : public ::testing::Test {
 protected:
  CrawlConfig config_for(const std::string& url) const {
    CrawlConfig config = CrawlConfig::with_url(url);
    config.db_path = db_path();
    config.rate_limit = 0;
    return config;
  }
  std::string db_path() const { return dir_.file("crawl.db").string(); }

  testing::TempDir dir_;
  testing::TestHttpServer site_;
  LogLines lines_;
};

TEST_F(CrawlRunTest, JobRowRecordsTheSessionOfItsCrawl) {
  site_.route("GET", "/", testing::Response::html("<html><body>home</body></html>"));
  {
    storage::RawDb db(db_path());
    db.exec(
        "CREATE TABLE jobs (job_id TEXT PRIMARY KEY, start_url TEXT NOT NULL, state TEXT NOT "
        "NULL, session_id TEXT, error TEXT, started_at TEXT NOT NULL, heartbeat_at TEXT NOT "
        "NULL, finished_at TEXT)");
    db.exec(
        "INSERT INTO jobs VALUES ('job-7', 'x', 'running', NULL, NULL, '2026-01-01T00:00:00Z', "
        "'2026-01-01T00:00:00Z', NULL)");
  }
  const CrawlRunResult<std::string> result = run_crawl(config_for(site_.url("/")), "job-7");
  ASSERT_TRUE(result) << result.error().message;
  storage::RawDb db(db_path());
  EXPECT_EQ(db.scalar("SELECT session_id FROM jobs WHERE job_id = 'job-7'"), *result);
  EXPECT_NE(db.scalar("SELECT heartbeat_at FROM jobs"), "2026-01-01T00:00:00Z");
  EXPECT_EQ(db.scalar("SELECT crawl_session_id FROM crawl_metadata"), *result);
}

// A guarded crawl whose client cannot be built fails without a request; the refused start URL
// was only a warning, and the crawl's session is still closed.
TEST_F(CrawlRunTest, GuardedCrawlWithoutClientFailsAfterWarningAboutTheStartUrl) {
  CrawlConfig config = config_for(site_.url("/"));
  config.enable_net_guard = true;
  config.user_agent = "agent\r\nX-Injected: 1";
  const CrawlRunResult<std::string> result = run_crawl(config, std::nullopt);

  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "The network guard could not be set up");
  const std::vector<std::string> lines = lines_.lines();
  EXPECT_THAT(lines, Contains(HasSubstr("Error analyzing page " + site_.url("/") + ": ")));
  EXPECT_THAT(lines, Contains("\\x1b[91mError during crawl: The network guard could not be set "
                              "up\\x1b[0m"));
  EXPECT_THAT(lines, Not(Contains(HasSubstr("Fetching URL"))));
  EXPECT_EQ(site_.request_count(), 0u);
  storage::RawDb db(db_path());
  EXPECT_EQ(db.scalar("SELECT end_time IS NOT NULL FROM crawl_metadata"), "1");
}

// A guarded crawl that starts at "localhost": the name resolves to a blocked address, so the
// page is refused and, as for a start URL written as such an address, the site's files are not
// audited: no "No /llms.txt found" for a file nobody fetched.
TEST_F(CrawlRunTest, GuardedLocalhostStartUrlSkipsTheSiteAudit) {
  site_.route("GET", "/", testing::Response::html("<html><body>home</body></html>"));
  std::string start_url = site_.url("/");
  start_url.replace(start_url.find("127.0.0.1"), 9, "localhost");
  CrawlConfig config = config_for(start_url);
  config.enable_net_guard = true;
  (void)run_crawl(config, std::nullopt);

  EXPECT_EQ(site_.request_count(), 0u);
  const std::vector<std::string> lines = lines_.lines();
  EXPECT_THAT(lines, Not(Contains(HasSubstr("AI-readiness audit complete"))));
  EXPECT_THAT(lines, Not(Contains(HasSubstr("llms.txt"))));
  storage::RawDb db(db_path());
  EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM pages"), "0");
}

struct CruxCase {
  bool guard;
  std::optional<std::string> configured;
  std::optional<std::string> variable;
  bool no_key_line;
};

// The field-data step has a key from the configuration or the process, except in a guarded
// crawl, which never sends field-data requests.
// A loopback port on which nothing listens: a request to it is refused at once.
int ClosedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// A crawl that stores no page has failed, though nothing went wrong in the run itself: it ends
// with the reason, logged as an error and reported as "CRAWL ERROR: ", never as a success; its
// session is still closed.
TEST_F(CrawlRunTest, ACrawlThatStoredNoPageIsAFailureWithItsReason) {
  const std::string unreachable = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/";
  const CrawlConfig config = config_for(unreachable);
  const CrawlRunResult<std::string> result = run_crawl(config, std::nullopt);
  ASSERT_FALSE(result);
  const std::string reason =
      "No page was stored: the start URL gave no page (the reason is logged above)";
  EXPECT_EQ(result.error().message, reason);
  const std::vector<std::string> lines = lines_.lines();
  EXPECT_THAT(lines, Contains(HasSubstr("Error analyzing page " + unreachable)));
  EXPECT_THAT(lines, Contains("\\x1b[91mError during crawl: " + reason + "\\x1b[0m"));
  EXPECT_THAT(lines, Not(Contains(HasSubstr("Crawl completed successfully!"))));
  // The site's files got no answer either: they are not reported missing, and no row is stored.
  for (const char* file : {"robots.txt", "llms.txt"}) {
    EXPECT_THAT(lines, Contains(StartsWith("AI-readiness audit: " + unreachable + file +
                                           " could not be fetched and was not checked: ")));
  }
  EXPECT_THAT(lines, Not(Contains(HasSubstr("AI-readiness audit complete"))));
  storage::RawDb db(db_path());
  EXPECT_EQ(db.scalar("SELECT total_pages FROM crawl_metadata"), "0");
  EXPECT_EQ(db.scalar("SELECT end_time IS NOT NULL FROM crawl_metadata"), "1");
  EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM pages"), "0");

  // Through the crawl entry the host sees the failure line it watches for.
  lines_.clear();
  crawl_task(config);
  EXPECT_THAT(lines_.lines(), Contains("CRAWL ERROR: " + reason));
  EXPECT_THAT(lines_.lines(), Not(Contains(HasSubstr("Crawl completed successfully!"))));
}

// A start URL whose redirects loop, or go on past 20, reaches no page: the crawl names the
// loop or the 21st redirect's target and ends as a crawl that stored no page, never as a
// success; the redirects keep their rows.
struct StartChainCase {
  const char* name;
  int length;          // /r0 -> /r1 -> ... -> /r<length> (a page); 0: /r0 and /r0/ loop
  std::string said;    // after "reaches no page: "
  std::string target;  // named by the line
  int rows;            // of redirects
};

void PrintTo(const StartChainCase& row, std::ostream* out) { *out << row.name; }

class StartChainTest : public CrawlRunTest, public ::testing::WithParamInterface<StartChainCase> {};

TEST_P(StartChainTest, AStartUrlWhoseRedirectsLeadNowhereReachesNoPage) {
  const StartChainCase& row = GetParam();
  site_.otherwise(testing::Response::computed([&row](const testing::RecordedRequest& request) {
    const std::string& path = request.path;
    if (path.size() < 3 || !path.starts_with("/r") ||
        !std::isdigit(static_cast<unsigned char>(path[2]))) {
      return testing::Response(404);
    }
    if (row.length == 0) {
      return testing::Response::redirect(path == "/r0" ? "/r0/" : "/r0", 301);
    }
    const int at = std::stoi(path.substr(2));
    if (at == row.length) return testing::Response::html("<html><body>end</body></html>");
    return testing::Response::redirect("/r" + std::to_string(at + 1));
  }));
  const CrawlConfig config = config_for(site_.url("/r0"));
  const CrawlRunResult<std::string> result = run_crawl(config, std::nullopt);
  ASSERT_FALSE(result);
  const std::string reason =
      "No page was stored: the start URL gave no page (the reason is logged above)";
  EXPECT_EQ(result.error().message, reason);
  const std::vector<std::string> lines = lines_.lines();
  EXPECT_THAT(lines, Contains("\\x1b[91mThe start URL " + site_.url("/r0") + " reaches no page: " +
                              row.said + site_.url(row.target) + "\\x1b[0m"));
  EXPECT_THAT(lines, Contains("\\x1b[91mError during crawl: " + reason + "\\x1b[0m"));
  EXPECT_THAT(lines, Not(Contains(HasSubstr("Crawl completed successfully!"))));
  EXPECT_THAT(lines, Not(Contains(HasSubstr("Stopped following redirects"))));
  storage::RawDb db(db_path());
  EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM pages WHERE status_code BETWEEN 300 AND 399"),
            std::to_string(row.rows));
}

INSTANTIATE_TEST_SUITE_P(
    Chains, StartChainTest,
    ::testing::Values(StartChainCase{"Loop", 0, "its redirects loop at ", "/r0", 2},
                      StartChainCase{"TwentyFive", 25,
                                     "more than 20 redirects in a row, the 21st to ", "/r21", 21}),
    [](const auto& info) { return std::string(info.param.name); });

// A site that answers, without an llms.txt: the audit runs and stores the missing file's
// finding, and no file is logged as not fetched.
TEST_F(CrawlRunTest, ASiteThatAnswersWithoutLlmsTxtGetsTheMissingFinding) {
  site_.route("GET", "/", testing::Response::html("<html><body>home</body></html>"));
  site_.route("GET", "/llms.txt", testing::Response(404, "not here"));
  const CrawlRunResult<std::string> result = run_crawl(config_for(site_.url("/")), std::nullopt);
  ASSERT_TRUE(result) << result.error().message;

  const std::vector<std::string> lines = lines_.lines();
  EXPECT_THAT(lines, Contains("AI-readiness audit complete: 1 finding(s)"));
  EXPECT_THAT(lines, Not(Contains(HasSubstr("could not be fetched"))));
  storage::RawDb db(db_path());
  EXPECT_EQ(db.scalar("SELECT output_data LIKE '%No /llms.txt found.%' FROM pages JOIN "
                      "analyzer_outputs ON pages.id = page_id WHERE url = '" +
                      site_.url("/llms.txt") + "'"),
            "1");
}

TEST_F(CrawlRunTest, CruxKeyComesFromConfigurationOrProcessButNotUnderTheGuard) {
  const std::vector<CruxCase> cases = {
      {false, std::nullopt, std::nullopt, true},
      {false, " ", "key-from-env", false},
      {false, "configured-key", std::nullopt, false},
      {true, "configured-key", "key-from-env", true},
  };
  for (const CruxCase& c : cases) {
    c.variable ? base::env_set("CRUX_API_KEY", *c.variable) : base::env_remove("CRUX_API_KEY");
    lines_.clear();
    CrawlConfig config = config_for("ftp://example.invalid/");
    config.enable_net_guard = c.guard;
    config.crux_api_key = c.configured;
    (void)run_crawl(config, std::nullopt);
    const std::vector<std::string> lines = lines_.lines();
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(),
                      [](const std::string& line) { return line.starts_with("No CrUX API key"); }),
        c.no_key_line ? 1 : 0)
        << c.guard << " " << c.configured.value_or("<none>");
  }
  base::env_remove("CRUX_API_KEY");
}

}  // namespace
}  // namespace tarvelin
