// The crawl run as a host sees it through `crawl`: its log lines, its failures and the session
// it records.
#include <filesystem>
#include <string>
#include <vector>

#include "crawl_e2e/crawl_fixture.h"
#include "support/browser_check.h"

namespace tarvelin::e2e {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Matches by substring and keeps the order received, so a line wrapped in colour markers is found
// too and callers can check the exact sequence.
std::vector<std::string> lines_with(const std::vector<std::string>& lines,
                                    const std::string& text) {
  std::vector<std::string> found;
  for (const std::string& line : lines) {
    if (line.find(text) != std::string::npos) found.push_back(line);
  }
  return found;
}

TEST_F(CrawlTest, NullConfigurationWritesOnlyALogRecord) {
  const std::string log_path = dir_.file("null.log").string();
  ASSERT_TRUE(set_log_file(log_path.c_str()));
  // Empties the recorder after the log file is set, so the check below covers only what arrives
  // from the null crawl onwards.
  HostLines::take();
  crawl(nullptr);
  set_log_file("");
  EXPECT_THAT(HostLines::take(), ::testing::IsEmpty());
  EXPECT_THAT(testing::TempDir::read(log_path),
              HasSubstr("[ERROR] tarvelin_lib::ffi::config: CrawlConfig is null\n"));
}

TEST_F(CrawlTest, StartUrlWithoutHostFailsTheCrawlAfterClosingTheSession) {
  ConfigPtr config = config_for("not a url");
  const std::string log_path = dir_.file("crawl.log").string();
  ASSERT_TRUE(set_log_file(log_path.c_str()));
  ::testing::internal::CaptureStderr();
  const std::vector<std::string> lines = crawl_lines(config);
  // Ends the capture begun just before the crawl, so the exact comparison below allows nothing
  // else on stderr during the run.
  const std::string stderr_text = ::testing::internal::GetCapturedStderr();
  set_log_file("");

  // One failure reaches the callback three times, in this order: the coloured line, the plain
  // CRAWL ERROR line and the one naming run_crawl. Only the middle one also goes to stderr.
  EXPECT_THAT(lines_with(lines, "Invalid URL"),
              ElementsAre(red("Error during crawl: Invalid URL"), "CRAWL ERROR: Invalid URL",
                          "Crawl failed in run_crawl: Invalid URL"));
  EXPECT_EQ(stderr_text, "CRAWL ERROR: Invalid URL\n");
  const std::string log_text = testing::TempDir::read(log_path);
  EXPECT_THAT(log_text,
              HasSubstr(" [ERROR] tarvelin_lib::ffi::config: CRAWL ERROR: Invalid URL\n"));
  EXPECT_THAT(log_text, HasSubstr(" [ERROR] tarvelin_lib::quarnel::log: Crawl failed in run_crawl: "
                                  "Invalid URL\n"));
  EXPECT_THAT(lines, Not(Contains(HasSubstr("Crawl completed successfully!"))));
  // A successful run logs the domain after its first fetch; its absence here shows the crawl
  // stopped before that step.
  EXPECT_THAT(lines, Not(Contains(HasSubstr("Extracted domain"))));
  // The session was opened before the crawl failed, so it is closed with no pages.
  auto rows = db().rows("SELECT start_url, end_time IS NOT NULL, total_pages FROM crawl_metadata");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "not a url");
  // SQLite yields 1 for a true comparison, so this means the end time was set even though the
  // crawl failed.
  EXPECT_EQ(rows[0][1], "1");
  EXPECT_EQ(rows[0][2], "0");
}

// A crawl that cannot store what it finds does not run and never reports success.
TEST_F(CrawlTest, SessionThatCannotStartEndsTheCrawlBeforeAnyRequest) {
  // The page would answer normally, so the request count of zero checked below comes from the
  // crawl stopping early, not from a site with nothing to serve.
  site_.route("GET", "/", testing::Response::html("<html><body>home</body></html>"));
  ConfigPtr config = config_for(site_.url("/"));
  // The directory "missing" is never created, so SQLite cannot create a database file inside it.
  const std::string unwritable = (dir_.path() / "missing" / "crawl.db").string();
  crawl_config_set_db_path(config.get(), unwritable.c_str());
  ::testing::internal::CaptureStderr();
  const std::vector<std::string> lines = crawl_lines(config);
  const std::string stderr_text = ::testing::internal::GetCapturedStderr();

  const std::string error = "crawl database could not be initialized at " + unwritable + ": ";
  EXPECT_THAT(stderr_text, ::testing::StartsWith("CRAWL ERROR: " + error));
  // Guards the index below: with fewer than two lines, size() - 2 would wrap around to a huge
  // unsigned value.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_THAT(lines[lines.size() - 2], ::testing::StartsWith("CRAWL ERROR: " + error));
  EXPECT_THAT(lines.back(), ::testing::StartsWith("Crawl failed in run_crawl: " + error));
  EXPECT_THAT(lines, Not(Contains(HasSubstr("Crawl completed successfully!"))));
  // Unlike the invalid URL, a database that cannot be opened must not produce the coloured line.
  EXPECT_THAT(lines, Not(Contains(HasSubstr("Error during crawl"))));
  EXPECT_EQ(site_.request_count(), 0u);
  EXPECT_FALSE(std::filesystem::exists(unwritable));
}

// A single-page application crawled through the C interface: the browser runs the page's
// script, and what is stored and analysed is the document the script built, with the
// browser's timings.
TEST_F(CrawlTest, BrowserCrawlStoresTheDocumentThePagesScriptBuilt) {
  TARVELIN_REQUIRE_BROWSER_OR_SKIP();
  site_.route("GET", "/robots.txt", testing::Response(404));
  site_.route("GET", "/",
              testing::Response::html(
                  "<html><head><title>Shell</title></head><body><div id=\"app\"></div><script>"
                  "document.title = 'Rendered home';"
                  "document.getElementById('app').innerHTML = '<h1>Built by script</h1>';"
                  "</script></body></html>"));
  ConfigPtr config = config_for(site_.url("/"));
  crawl_config_set_spa(config.get(), 1);
  const std::vector<std::string> lines = crawl_lines(config);

  EXPECT_THAT(lines, Contains(HasSubstr("Crawl completed successfully!")));
  EXPECT_THAT(db().scalar("SELECT html_content FROM pages"), HasSubstr("<h1>Built by script</h1>"));
  auto output = db().rows(
      "SELECT json_extract(output_data, '$.title'), json_extract(output_data, '$.ttfb_millis'), "
      "json_extract(output_data, '$.total_load_time_millis') FROM analyzer_outputs "
      "WHERE analyzer_name = 'complete_analysis'");
  ASSERT_EQ(output.size(), 1u);
  // The served title is "Shell", so this value shows that the analysis read the document after the
  // script had changed it.
  EXPECT_EQ(output[0][0], "Rendered home");
  // A missing timing becomes -1, which fails the range checks below instead of making the
  // conversion throw.
  const long ttfb = std::stol(output[0][1].value_or("-1"));
  const long total = std::stol(output[0][2].value_or("-1"));
  // The settling script and the pause after it take 4 s of every rendered page.
  EXPECT_GE(ttfb, 0);
  EXPECT_LT(ttfb, total);
  EXPECT_GE(total, 4000);
}

// Gives each setting a value other than the one config_for or the library would leave, so the
// stored row shows that the setters took effect.
TEST_F(CrawlTest, SessionRowRecordsTheStartUrlAndTheCrawlSettings) {
  site_.route("GET", "/", testing::Response::html("<html><body>home</body></html>"));
  ConfigPtr config = config_for(site_.url("/"));
  const uint64_t limit = 5;
  crawl_config_set_max_pages(config.get(), &limit);
  crawl_config_set_concurrent_requests(config.get(), 3);
  crawl_config_set_rate_limit(config.get(), 1);
  crawl_config_set_disable_external_links(config.get(), 1);
  crawl_config_add_segment(config.get(), "blog", "/blog/");
  crawl_config_add_segment(config.get(), "docs", "^https?://[^/]+/docs");
  const std::vector<std::string> lines = crawl_lines(config);

  auto rows = db().rows(
      "SELECT crawl_session_id, start_url, app_version, crawl_config, end_time IS NOT NULL "
      "FROM crawl_metadata");
  ASSERT_EQ(rows.size(), 1u);
  const std::string session = rows[0][0].value_or("");
  EXPECT_EQ(rows[0][1], site_.url("/"));
  EXPECT_EQ(rows[0][2], "26.11.18");
  // Compared as text, so key order and spacing count. Segments are not part of it; they have their
  // own table. Compare the site tests, where no page limit is set and the delay is 0: there
  // max_pages and rate_limit_ms are left out altogether.
  EXPECT_EQ(rows[0][3], R"({"concurrent_requests":3,"disable_external_links":true,"max_pages":5,)"
                        R"("rate_limit_ms":1})");
  EXPECT_EQ(rows[0][4], "1");
  // Ordering by id returns the segments in the order they were added, which the indexed checks
  // rely on.
  auto segments = db().rows("SELECT name, rule, crawl_session_id FROM segments ORDER BY id");
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_EQ(segments[0][0], "blog");
  EXPECT_EQ(segments[1][1], "^https?://[^/]+/docs");
  EXPECT_EQ(segments[1][2], session);

  EXPECT_THAT(lines, Contains("Effective page limit due to user setting: 5"));
  EXPECT_THAT(lines, Contains(green("Crawl completed successfully!") + " Crawl ID: " + session));
  // Must be the very last line the host receives, so logging anything after it breaks this test.
  EXPECT_EQ(lines.back(), "Crawl data saved to: " + db_path());
}

TEST_F(CrawlTest, ConfigurationIsLeftAsItWasAndCanBeCrawledAgain) {
  site_.route("GET", "/", testing::Response::html("<html><body>home</body></html>"));
  ConfigPtr config = config_for(site_.url("/"));
  crawl_config_set_audit_profile(config.get(), "no such profile");
  crawl(config.get());
  crawl(config.get());

  char* profile = crawl_config_get_audit_profile(config.get());
  // The crawl falls back to "full" for an unknown profile, but that choice must not be written
  // back into the caller's configuration.
  EXPECT_STREQ(profile, "no such profile");
  // Strings returned by the getters belong to the caller and are released with free_string, not
  // with free or delete.
  free_string(profile);
  // A null pointer means that no limit is set, which keeps it distinct from a limit of 0.
  EXPECT_EQ(crawl_config_get_max_pages(config.get()), nullptr);
  char* path = crawl_config_get_db_path(config.get());
  EXPECT_EQ(path, db_path());
  free_string(path);
  // Both runs write to the same file, and the second adds its own session row instead of replacing
  // the first.
  EXPECT_EQ(db().count("crawl_metadata"), 2);
}

struct ProfileCase {
  const char* profile;
  std::vector<std::string> expected;  // the lines among `watched` that the crawl logs
};

// The lines that depend on the audit profile: its warning and the field-data step.
TEST_F(CrawlTest, AuditProfileDecidesTheSiteLevelSteps) {
  site_.route("GET", "/", testing::Response::html("<html><body>home</body></html>"));
  // Expected wherever the field-data step runs, because the fixture removes CRUX_API_KEY from the
  // environment and no case sets a key.
  const std::string no_key =
      "No CrUX API key, so field performance data was skipped. Set --crux-api-key or "
      "CRUX_API_KEY to report what real users measured.";
  // "Critical" with a capital is accepted without a warning. "nonsense" gives two lines in order:
  // the warning, then the missing-key line, because falling back to "full" brings the field-data
  // step with it.
  const std::vector<ProfileCase> cases = {
      {"full", {no_key}},
      {"Critical", {}},
      {"quick", {}},
      {"custom", {}},
      {"nonsense", {"Invalid audit profile 'nonsense', defaulting to 'full'", no_key}},
  };
  // The cases share one site and one database file, but each has a fresh configuration, and
  // crawl_lines empties the recorder first, so no lines carry over from the case before.
  for (const ProfileCase& c : cases) {
    ConfigPtr config = config_for(site_.url("/"));
    crawl_config_set_audit_profile(config.get(), c.profile);
    std::vector<std::string> watched;
    for (const std::string& line : crawl_lines(config)) {
      // Filtering by prefix ignores the run's other lines, while the comparison below still
      // catches a watched line that is missing, repeated, reworded or out of order.
      if (line.starts_with("Invalid audit profile") || line.starts_with("No CrUX API key")) {
        watched.push_back(line);
      }
    }
    EXPECT_EQ(watched, c.expected) << c.profile;
  }
}

}  // namespace
}  // namespace tarvelin::e2e
