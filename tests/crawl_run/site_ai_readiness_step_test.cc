// The site-level AI-readiness step against a loopback site: the two files are fetched from the
// root of the start URL's host, audited, counted in the log and stored as pseudo-pages.
#include "crawl_logic/site_ai_readiness_step.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarnel/crawler/session_storage.h"
#include "storage/crawl_db_fixture.h"
#include "support/http_server.h"
#include "support/log_lines.h"
#include "support/temp_dir.h"
#include "support/tls_server.h"

namespace tarvelin {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using testing::Response;
using ::testing::StartsWith;

class SiteAiReadinessStepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const crawler::SessionSettings settings;
    ASSERT_TRUE(crawler::start_session_storage(session_, settings, site_.url("/"), db_path()));
  }

  std::string db_path() const { return dir_.file("crawl.db").string(); }

  void run(const std::string& start_url, bool guard = false) {
    run_site_ai_readiness(start_url, guard, "Audit/1.0", session_);
  }

  // url, status, crawl_config, warnings output of every pseudo-page, in URL order.
  std::vector<std::vector<std::optional<std::string>>> pseudo_pages() {
    storage::RawDb db(db_path());
    return db.rows(
        "SELECT url, status_code, crawl_config, output_data FROM pages JOIN analyzer_outputs ON "
        "pages.id = page_id AND analyzer_name = 'warnings' ORDER BY url");
  }

  std::vector<std::string> requested_paths() {
    std::vector<std::string> paths;
    for (const auto& request : site_.requests()) paths.push_back(request.path);
    return paths;
  }

  testing::TempDir dir_;
  testing::TestHttpServer site_;
  crawler::SessionSlots session_;
  LogLines lines_;
};

TEST_F(SiteAiReadinessStepTest, StoresTheFindingsOfBothFilesAsPseudoPages) {
  site_.route("GET", "/robots.txt", Response(200, "User-agent: GPTBot\nDisallow: /\n"));
  site_.route("GET", "/llms.txt", Response::redirect("/files/llms.txt", 301));
  site_.route("GET", "/files/llms.txt", Response(200, "# Site\n[Docs](docs.md)\n"));
  run(site_.url("/deep/path?q=1#top"));

  EXPECT_THAT(requested_paths(), ElementsAre("/robots.txt", "/llms.txt", "/files/llms.txt"));
  EXPECT_THAT(lines_.lines(), Contains("AI-readiness audit complete: 3 finding(s)"));
  const auto rows = pseudo_pages();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], site_.url("/llms.txt"));
  EXPECT_EQ(rows[0][1], "0");
  EXPECT_EQ(rows[0][2], R"({"ai_readiness":true})");
  EXPECT_THAT(*rows[0][3], HasSubstr(R"("key":"ai_readiness.llms_txt_no_summary")"));
  EXPECT_THAT(*rows[0][3], HasSubstr(R"("key":"ai_readiness.llms_txt_unresolvable_links")"));
  EXPECT_EQ(rows[1][0], site_.url("/robots.txt"));
  EXPECT_THAT(*rows[1][3], HasSubstr("robots.txt blocks GPTBot (OpenAI)"));
  EXPECT_THAT(*rows[1][3], HasSubstr(R"("severity":"low")"));
  for (const auto& request : site_.requests()) {
    EXPECT_EQ(request.header("User-Agent"), "Audit/1.0");
  }
}

TEST_F(SiteAiReadinessStepTest, ASiteWithoutFilesGetsOnePseudoPageForTheMissingLlmsTxt) {
  site_.route("GET", "/llms.txt", Response(404, "no"));
  run(site_.url("/"));

  EXPECT_THAT(lines_.lines(), Contains("AI-readiness audit complete: 1 finding(s)"));
  const auto rows = pseudo_pages();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], site_.url("/llms.txt"));
  EXPECT_THAT(*rows[0][3], HasSubstr("No /llms.txt found."));
}

// A file whose fetch got no answer is not missing: it is logged as not fetched and not checked,
// so a site that is down gets no finding, no count line and no row.
TEST_F(SiteAiReadinessStepTest, ASiteThatGivesNoAnswerIsNotReportedAsMissingItsFiles) {
  const std::string nobody = "http://127.0.0.1:" + std::to_string(testing::closed_port());
  run(nobody + "/page");

  const std::vector<std::string> lines = lines_.lines();
  EXPECT_THAT(lines, Contains(StartsWith("AI-readiness audit: " + nobody +
                                         "/robots.txt could not be fetched and was not checked: "
                                         "error sending request for url (" +
                                         nobody + "/robots.txt): ")));
  EXPECT_THAT(lines, Contains(StartsWith("AI-readiness audit: " + nobody +
                                         "/llms.txt could not be fetched and was not checked: ")));
  EXPECT_THAT(lines, Not(Contains(HasSubstr("AI-readiness audit complete"))));
  EXPECT_THAT(pseudo_pages(), IsEmpty());
}

// One file answered and the other did not: the answered one is audited and stored, the other
// is only logged. A connection closed without an answer, or a body cut short, is no answer.
TEST_F(SiteAiReadinessStepTest, OnlyTheFileThatWasFetchedIsChecked) {
  site_.route("GET", "/robots.txt", Response(200, "User-agent: GPTBot\nDisallow: /\n"));
  site_.route("GET", "/llms.txt", Response::close_connection());
  run(site_.url("/"));
  EXPECT_THAT(lines_.lines(), Contains(StartsWith("AI-readiness audit: " + site_.url("/llms.txt") +
                                                  " could not be fetched and was not checked: ")));
  EXPECT_THAT(lines_.lines(), Contains("AI-readiness audit complete: 1 finding(s)"));
  auto rows = pseudo_pages();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], site_.url("/robots.txt"));
  EXPECT_THAT(*rows[0][3], HasSubstr("robots.txt blocks GPTBot (OpenAI)"));

  lines_.clear();
  site_.route("GET", "/robots.txt",
              Response::raw("HTTP/1.1 200 OK\r\nContent-Length: 900\r\n\r\nUser-agent: *\n"));
  site_.route("GET", "/llms.txt", Response(404, "no"));
  run(site_.url("/"));
  EXPECT_THAT(lines_.lines(),
              Contains(StartsWith("AI-readiness audit: " + site_.url("/robots.txt") +
                                  " could not be fetched and was not checked: ")));
  EXPECT_THAT(lines_.lines(), Contains("AI-readiness audit complete: 1 finding(s)"));
  rows = pseudo_pages();  // the robots.txt row of the first run, and now the llms.txt one
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], site_.url("/llms.txt"));
  EXPECT_THAT(*rows[0][3], HasSubstr("No /llms.txt found."));
}

TEST_F(SiteAiReadinessStepTest, AHugeRobotsTxtIsAuditedFromItsFirstPartOnly) {
  // The group that blocks every crawler starts past the limit, so it is never seen.
  site_.route("GET", "/robots.txt",
              Response(200, "# " + std::string(600'000, 'x') + "\nUser-agent: *\nDisallow: /\n"));
  site_.route("GET", "/llms.txt", Response(200, "# T\n> S\n[a](/a)\n"));
  run(site_.url("/"));

  EXPECT_THAT(lines_.lines(), Contains("AI-readiness audit complete: 0 finding(s)"));
  EXPECT_THAT(pseudo_pages(), IsEmpty());
}

// With the guard on, a site whose own host is refused (an address in a blocked range, or a name
// that resolves to one) is not audited: nothing could be fetched, so nothing is reported.
TEST_F(SiteAiReadinessStepTest, TheGuardRefusesTheLoopbackSiteSoItIsNotAudited) {
  site_.route("GET", "/robots.txt", Response(200, "User-agent: *\nDisallow: /\n"));
  std::string by_name = site_.url("/");
  by_name.replace(by_name.find("127.0.0.1"), 9, "localhost");
  for (const std::string& start_url : {site_.url("/"), by_name}) {
    run(start_url, true);
    EXPECT_EQ(site_.request_count(), 0u) << start_url;
    EXPECT_THAT(lines_.lines(), Not(Contains(HasSubstr("AI-readiness audit complete"))))
        << start_url;
    EXPECT_THAT(pseudo_pages(), IsEmpty()) << start_url;
  }
}

TEST_F(SiteAiReadinessStepTest, AStartUrlOtherThanHttpEndsTheStepSilently) {
  run("ftp://127.0.0.1/");
  run("not a url");

  EXPECT_EQ(site_.request_count(), 0u);
  EXPECT_THAT(lines_.lines(), Not(Contains(HasSubstr("AI-readiness audit complete"))));
  EXPECT_THAT(pseudo_pages(), IsEmpty());
}

TEST(SiteAiReadinessStepNoSessionTest, WithoutASessionTheCountIsLoggedAndNothingStored) {
  testing::TestHttpServer site;
  LogLines lines;
  const crawler::SessionSlots empty;
  run_site_ai_readiness(site.url("/"), false, "Audit/1.0", empty);
  EXPECT_THAT(lines.lines(), Contains("AI-readiness audit complete: 1 finding(s)"));
}

}  // namespace
}  // namespace tarvelin
