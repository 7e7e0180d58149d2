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
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/env.h"
#include "base/thread_start.h"
#include "crawl_logic/crawl_run_task.h"

#include "storage/crawl_db_fixture.h"
#include "support/http_server.h"
#include "support/log_lines.h"
#include "support/private_names.h"
#include "support/temp_dir.h"
#include "support/test_in_child.h"
#include "support/tls_server.h"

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
  EXPECT_THAT(lines, Contains(StartsWith("\\x1b[91mThe start URL " + unreachable +
                                         " reaches no page: the request for " + unreachable +
                                         " failed: ")));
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

// Every way a crawl from a start URL (or from a sitemap) can end. It completes only when it stored
// a page of its site: a row whose status is no redirect answer (an error page is one). Otherwise
// it ends as a crawl that stored no page ("No page was stored", no success line, every row kept),
// after one line that says where the start URL's chain ended and why. In the texts, {site} is
// the site's base URL, {other} that of a second host on 127.0.0.2, {secure} that of an https
// server on another port and {port} the site's port.
struct CrawlCase {
  std::string name;
  std::string start;  // the start URL's path on the site, or a URL with a placeholder
  std::optional<std::uint64_t> max_pages;
  std::string said;  // the line that says where the chain ended; empty for a crawl that completes
  std::vector<std::string> rows;     // every row of the crawl, "status URL"
  bool said_leads_an_error = false;  // `said` begins the line, and the request's error follows
  std::vector<std::string> names;    // host names of 127.0.0.1; the crawl runs in a child process
  std::string error;  // the crawl's error after "No page was stored: "; unchecked when empty
};

void PrintTo(const CrawlCase& row, std::ostream* out) { *out << row.name; }

CrawlCase EndsWithoutPage(std::string name, std::string start, std::string said,
                          std::vector<std::string> rows,
                          std::optional<std::uint64_t> max_pages = std::nullopt) {
  CrawlCase row;
  row.name = std::move(name);
  row.start = std::move(start);
  row.max_pages = max_pages;
  row.said = std::move(said);
  row.rows = std::move(rows);
  return row;
}

CrawlCase Completes(std::string name, std::string start, std::vector<std::string> rows,
                    std::vector<std::string> names = {}) {
  CrawlCase row = EndsWithoutPage(std::move(name), std::move(start), "", std::move(rows));
  row.names = std::move(names);
  return row;
}

CrawlCase WithTheError(CrawlCase row, std::string error) {
  row.error = std::move(error);
  return row;
}

CrawlCase WithTheRequestsError(CrawlCase row) {
  row.said_leads_an_error = true;
  return row;
}

// "status {site}<prefix><k>" for k from 0 to `last`.
std::vector<std::string> ChainRows(const std::string& status, const std::string& prefix, int last) {
  std::vector<std::string> rows;
  for (int at = 0; at <= last; ++at) {
    rows.push_back(status + " {site}" + prefix + std::to_string(at));
  }
  return rows;
}

std::vector<std::string> SitemapLoopRows() {
  std::vector<std::string> rows;
  for (int at = 0; at < 10; ++at) {
    for (const char* end : {"/a", "/b"}) rows.push_back("302 {site}/s/" + std::to_string(at) + end);
  }
  return rows;
}

testing::HttpServerOptions ServedOn(std::string address) {
  testing::HttpServerOptions options;
  options.address = std::move(address);
  return options;
}

testing::HttpServerOptions ServedSecurely() {
  testing::HttpServerOptions options;
  options.certificate = testing::self_signed_certificate();
  return options;
}

class CrawlCaseTest : public CrawlRunTest, public ::testing::WithParamInterface<CrawlCase> {
 protected:
  void SetUp() override {
    site_.otherwise(testing::Response::computed(
        [this](const testing::RecordedRequest& request) { return answer(request); }));
    other_.otherwise(testing::Response::computed([this](const testing::RecordedRequest& request) {
      if (request.path == "/x") return testing::Response::redirect(site_.url("/x"));
      return testing::Response::html("<html><body>another site</body></html>");
    }));
    secure_.otherwise(testing::Response::html("<html><body>secure</body></html>"));
  }

  // The site's answers, by path: each shape of the table has a path of its own.
  testing::Response answer(const testing::RecordedRequest& request) {
    const std::string& path = request.path;
    const std::string host = request.header("Host").value_or("");
    const std::string port = ":" + std::to_string(site_.port());
    if (host == "localhost" + port || host.starts_with("www.")) {
      return testing::Response::html("<html><body>" + path + " on " + host + "</body></html>");
    }
    if (path == "/robots.txt") {
      return testing::Response(200, "User-agent: *\nDisallow: /priv/\n",
                               {{"Content-Type", "text/plain"}});
    }
    if (path == "/canonical")
      return testing::Response::redirect("http://localhost" + port + path, 301);
    if (path == "/www") return testing::Response::redirect("http://www." + host + path, 301);
    if (path == "/moved" || path == "/x") return testing::Response::redirect(other_.url(path));
    if (path == "/secure") return testing::Response::redirect(secure_.url("/"), 301);
    if (path == "/priv" || path == "/fail") return testing::Response::redirect(path + "/", 301);
    if (path == "/fail/") return testing::Response::close_connection();
    if (path == "/loop") return testing::Response::redirect("/loop/", 301);
    if (path == "/loop/") return testing::Response::redirect("/loop", 301);
    if (path == "/l/0" || path == "/l/1") {
      return testing::Response::redirect(path == "/l/0" ? "/l/1" : "/l/0");
    }
    // /c/0 is 25 redirects from a page, /r/0 20.
    for (const auto& [prefix, length] : {std::pair{"/c/", 25}, std::pair{"/r/", 20}}) {
      if (!path.starts_with(prefix)) continue;
      const int at = std::stoi(path.substr(3));
      if (at == length) return testing::Response::html("<html><body>end</body></html>");
      return testing::Response::redirect(prefix + std::to_string(at + 1));
    }
    // A URL whose redirect robots.txt forbids, then one whose redirect fails.
    if (path == "/sitemap-forbidden.xml") {
      return testing::Response(
          200,
          "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\"><url><loc>" +
              site_.url("/priv") + "</loc></url><url><loc>" + site_.url("/fail") +
              "</loc></url></urlset>",
          {{"Content-Type", "application/xml"}});
    }
    // Ten URLs, each a loop of two redirects.
    if (path == "/sitemap.xml") {
      std::string listed;
      for (int at = 0; at < 10; ++at) {
        listed += "<url><loc>" + site_.url("/s/" + std::to_string(at) + "/a") + "</loc></url>";
      }
      return testing::Response(
          200,
          "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">" + listed + "</urlset>",
          {{"Content-Type", "application/xml"}});
    }
    if (path.starts_with("/s/")) {
      return testing::Response::redirect(path.substr(0, path.size() - 1) +
                                         (path.ends_with("a") ? "b" : "a"));
    }
    if (path == "/home") {
      return testing::Response::html(
          "<html><body><a href=\"/home/a\">a</a> <a href=\"/home/b\">b</a></body></html>");
    }
    if (path.starts_with("/home/")) {
      return testing::Response::html("<html><body>" + path + "</body></html>");
    }
    return testing::Response(404, "<html><body>missing</body></html>",
                             {{"Content-Type", "text/html"}});
  }

  // The placeholders of a case's texts filled in for this run's servers.
  std::string filled(std::string text, const std::string& site) const {
    const std::pair<std::string, std::string> places[] = {{"{site}", site},
                                                          {"{other}", other_.base_url()},
                                                          {"{secure}", secure_.base_url()},
                                                          {"{port}", std::to_string(site_.port())}};
    for (const auto& [place, value] : places) {
      for (std::size_t at = text.find(place); at != std::string::npos; at = text.find(place)) {
        text.replace(at, place.size(), value);
      }
    }
    return text;
  }

  void crawl_and_check(const CrawlCase& row) {
    // By name, the site is the first name's.
    const std::string site =
        row.names.empty() ? site_.base_url()
                          : "http://" + row.names.front() + ":" + std::to_string(site_.port());
    // A start on another server is written with its placeholder.
    CrawlConfig config =
        config_for(row.start.starts_with("{") ? filled(row.start, site) : site + row.start);
    config.audit_profile = "core";
    config.max_pages = row.max_pages;
    const CrawlRunResult<std::string> result = run_crawl(config, std::nullopt);

    const std::vector<std::string> lines = lines_.lines();
    std::ostringstream logged;
    for (const std::string& line : lines) logged << line << '\n';
    std::vector<std::string> said;
    std::ranges::copy_if(lines, std::back_inserter(said), [](const std::string& line) {
      return line.starts_with("\\x1b[91mThe start URL ") ||
             line.starts_with("\\x1b[91mNo URL of the sitemap ");
    });
    const bool success_said = std::ranges::any_of(lines, [](const std::string& line) {
      return line.find("Crawl completed successfully!") != std::string::npos;
    });
    if (row.said.empty()) {
      EXPECT_TRUE(result) << logged.str();
      EXPECT_TRUE(success_said) << logged.str();
      EXPECT_THAT(said, ::testing::IsEmpty());
    } else {
      ASSERT_FALSE(result) << logged.str();
      EXPECT_THAT(result.error().message, StartsWith("No page was stored: "));
      if (!row.error.empty()) {
        EXPECT_EQ(result.error().message, "No page was stored: " + row.error);
      }
      EXPECT_FALSE(success_said) << logged.str();
      ASSERT_EQ(said.size(), 1u) << logged.str();
      const std::string expected = "\\x1b[91m" + filled(row.said, site);
      if (row.said_leads_an_error) {
        EXPECT_THAT(said.front(), StartsWith(expected)) << logged.str();
        EXPECT_GT(said.front().size(), expected.size() + std::string("\\x1b[0m").size());
      } else {
        EXPECT_EQ(said.front(), expected + "\\x1b[0m");
      }
      // It comes just before the crawl's error.
      const auto at = std::ranges::find(lines, said.front());
      ASSERT_NE(std::next(at), lines.end());
      EXPECT_EQ(*std::next(at),
                "\\x1b[91mError during crawl: " + result.error().message + "\\x1b[0m");
    }

    std::vector<std::string> expected_rows;
    for (const std::string& text : row.rows) expected_rows.push_back(filled(text, site));
    std::ranges::sort(expected_rows);
    std::vector<std::string> stored;
    storage::RawDb db(db_path());
    for (const auto& stored_row :
         db.rows("SELECT status_code || ' ' || url FROM pages ORDER BY url")) {
      stored.push_back(stored_row[0].value_or(""));
    }
    std::ranges::sort(stored);
    EXPECT_EQ(stored, expected_rows) << logged.str();
  }

  testing::TestHttpServer other_{ServedOn("127.0.0.2")};
  testing::TestHttpServer secure_{ServedSecurely()};
};

TEST_P(CrawlCaseTest, ACrawlCompletesOnlyWhenItStoredAPageOfItsSite) {
  const CrawlCase& row = GetParam();
  if (row.names.empty()) {
    crawl_and_check(row);
    return;
  }
  if (const auto plan = testing::child_plan()) {
    ASSERT_EQ(testing::use_private_names(row.names, *plan), "");
    crawl_and_check(row);
    // The child ends without the fixture's destructors: its servers' threads end first.
    site_.stop();
    other_.stop();
    secure_.stop();
    testing::exit_child();
  }
  testing::TempDir names;
  EXPECT_EQ(testing::run_in_child(names.path().string(), names.file("output")), 0)
      << testing::TempDir::read(names.file("output"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CrawlCaseTest,
    ::testing::Values(
        // A server that canonicalises its host name: 127.0.0.1 to localhost.
        EndsWithoutPage("OffSiteByName", "/canonical",
                        "The start URL {site}/canonical reaches no page of its site: it leads to "
                        "another site, at http://localhost:{port}/canonical. Crawl "
                        "http://localhost:{port}/canonical to audit that site",
                        {"301 {site}/canonical", "200 http://localhost:{port}/canonical"}),
        EndsWithoutPage("OffSiteByAddress", "/moved",
                        "The start URL {site}/moved reaches no page of its site: it leads to "
                        "another site, at {other}/moved. Crawl {other}/moved to audit that site",
                        {"302 {site}/moved", "200 {other}/moved"}),
        // The target's certificate is trusted by nobody: its check gets no answer and no row.
        EndsWithoutPage("HttpsOnAnotherPort", "/secure",
                        "The start URL {site}/secure reaches no page of its site: it leads to "
                        "another site, at {secure}/. Crawl {secure}/ to audit that site",
                        {"301 {site}/secure"}),
        // A loop through another address leaves the site at its first redirect, and the check
        // of the other site's URL shows it redirecting back.
        EndsWithoutPage("LoopThroughAnotherAddress", "/x",
                        "The start URL {site}/x reaches no page: its redirects loop at {site}/x, "
                        "through {other}/x on another site, which redirects back",
                        {"302 {site}/x", "302 {other}/x"}),
        EndsWithoutPage("LoopEnteredFromTheOtherAddress", "{other}/x",
                        "The start URL {other}/x reaches no page: its redirects loop at "
                        "{other}/x, through {site}/x on another site, which redirects back",
                        {"302 {other}/x", "302 {site}/x"}),
        EndsWithoutPage("RobotsForbidsTheTarget", "/priv",
                        "The start URL {site}/priv reaches no page: robots.txt forbids "
                        "{site}/priv/",
                        {"301 {site}/priv", "0 {site}/priv/"}),
        WithTheRequestsError(EndsWithoutPage("TheTargetsRequestFails", "/fail",
                                             "The start URL {site}/fail reaches no page: the "
                                             "request for {site}/fail/ failed: ",
                                             {"301 {site}/fail"})),
        EndsWithoutPage("PageLimitWithinTheRedirects", "/c/0",
                        "The start URL {site}/c/0 reaches no page: the page limit of 5 was "
                        "reached within its redirects, before {site}/c/5",
                        ChainRows("302", "/c/", 4), 5),
        EndsWithoutPage("LoopWithAPageLimitOfOne", "/l/0",
                        "The start URL {site}/l/0 reaches no page: the page limit of 1 was "
                        "reached within its redirects, before {site}/l/1",
                        {"302 {site}/l/0"}, 1),
        EndsWithoutPage("Loop", "/loop",
                        "The start URL {site}/loop reaches no page: its redirects loop at "
                        "{site}/loop",
                        {"301 {site}/loop", "301 {site}/loop/"}),
        EndsWithoutPage("TwentyFiveRedirects", "/c/0",
                        "The start URL {site}/c/0 reaches no page: more than 20 redirects in a "
                        "row, the 21st to {site}/c/21",
                        ChainRows("302", "/c/", 20)),
        // The line says where the first URL's chain ended; the error claims no more.
        WithTheError(EndsWithoutPage("SitemapOfLoops", "/sitemap.xml",
                                     "No URL of the sitemap {site}/sitemap.xml reached a page. The "
                                     "first URL it lists, {site}/s/0/a, reaches none: its "
                                     "redirects loop at {site}/s/0/a",
                                     SitemapLoopRows()),
                     "none of the 20 requested URLs gave a page"),
        EndsWithoutPage("SitemapWhoseFirstUrlIsForbidden", "/sitemap-forbidden.xml",
                        "No URL of the sitemap {site}/sitemap-forbidden.xml reached a page. The "
                        "first URL it lists, {site}/priv, reaches none: robots.txt forbids "
                        "{site}/priv/",
                        {"301 {site}/priv", "0 {site}/priv/", "301 {site}/fail"}),
        // The controls: each completes.
        Completes("TwentyRedirects", "/r/0",
                  [] {
                    std::vector<std::string> rows = ChainRows("302", "/r/", 19);
                    rows.push_back("200 {site}/r/20");
                    return rows;
                  }()),
        Completes("NotFound", "/missing", {"404 {site}/missing"}),
        Completes("WorkingSite", "/home",
                  {"200 {site}/home", "200 {site}/home/a", "200 {site}/home/b"}),
        Completes("WwwVariant", "/www", {"301 {site}/www", "200 http://www.site.test:{port}/www"},
                  {"site.test", "www.site.test"})),
    [](const auto& info) { return info.param.name; });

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

// A first worker whose thread is refused a few times, as by a cap on threads that passes, starts
// once it is allowed to: the crawl stores every page, says the refusal it met, and succeeds.
TEST_F(CrawlRunTest, AFirstWorkerRefusedForAWhileStartsAndLosesNothing) {
  site_.route("GET", "/",
              testing::Response::html("<html><body><a href=\"/a\">a</a></body></html>"));
  site_.route("GET", "/a", testing::Response::html("<html><body>a</body></html>"));
  auto starts = std::make_shared<std::atomic<int>>(0);
  CrawlRunSeams seams;
  seams.start_worker = [starts](std::function<void()> body) {
    if ((*starts)++ < 3) return base::StartedThread{{}, EAGAIN};
    return base::start_thread(std::move(body));
  };
  const CrawlRunResult<std::string> result =
      run_crawl(config_for(site_.url("/")), std::nullopt, seams);
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_GE(*starts, 4);
  EXPECT_THAT(lines_.lines(),
              Contains("No thread could be started (Resource temporarily unavailable): trying "
                       "again for up to 30 s"));
  storage::RawDb db(db_path());
  EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM pages WHERE url IN ('" + site_.url("/") + "', '" +
                      site_.url("/a") + "')"),
            "2");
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
