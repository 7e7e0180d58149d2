// The browser crawler's fetch: the rendered page in the envelope's content, the page as a plain
// GET gets it beside it, and the timings.
#include "quarnel/crawler/browser_crawler_fetch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarnel/crawler/browser_crawler.h"
#include "quarnel/crawler/factory.h"
#include "quarnel/crawler/request_crawler_fetch.h"
#include "quarnel/log/log_file_setting.h"
#include "support/browser_check.h"
#include "support/http_server.h"
#include "support/log_lines.h"
#include "support/temp_dir.h"

namespace tarvelin::crawler {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;
using testing::RecordedRequest;
using testing::Response;
using Texts = std::vector<std::string>;

// Checked while compiling: if BrowserCrawler stops meeting the Crawler concept, the build fails
// here and no test needs to run.
static_assert(Crawler<BrowserCrawler>);

// The heading's markup is in the source too, but only inside the script. It stands within the div
// only once the script has run, which is how the test tells a rendered page from the raw one.
constexpr std::string_view kShell =
    "<html><head><title>Shop</title></head><body><div id=\"app\"></div><script>"
    "document.getElementById('app').innerHTML = '<h1>Built by script</h1>';</script></body></html>";

BrowserFetchSettings quick_settings() {
  BrowserFetchSettings settings;
  // This is an upper bound for a browser that is slow to start, while the pauses below are kept
  // short.
  settings.renderer.timeouts.launch = std::chrono::seconds(60);
  settings.renderer.network_wait = std::chrono::milliseconds(100);
  settings.renderer.extraction_pause = std::chrono::milliseconds(100);
  settings.get_timeout = std::chrono::seconds(5);
  return settings;
}

class BrowserFetchTest : public ::testing::Test {
 protected:
  // The log file has to be set before the test body runs, since records() reads that file back. A
  // failed assertion here keeps the body from running.
  void SetUp() override { ASSERT_TRUE(set_log_file_setting(log_path_)); }
  // TearDown() runs before the members are destroyed, so the setting is replaced while the
  // directory of the log file still exists.
  void TearDown() override { set_log_file_setting(""); }

  Texts records() const { return log_records(log_path_, kBrowserCrawlerLogTarget); }

  testing::TestHttpServer site_;
  testing::TempDir dir_;
  // Members are initialised in the order of their declaration, so this one must stay below dir_,
  // which it uses.
  std::string log_path_ = dir_.file("fetch.log").string();
};

TEST_F(BrowserFetchTest, TheRenderedPageComesWithTheUnrenderedBodyAndTimings) {
  // Of the tests here only this one renders a page, so the check stands in its body and not in the
  // fixture, which the plain GET tests share.
  TARVELIN_REQUIRE_BROWSER_OR_SKIP();
  site_.route("GET", "/app", Response::html(std::string(kShell)));
  const std::string url = site_.url("/app");
  FetchResult fetched = fetch_rendered_page("FetchTest/1.0", url, quick_settings());
  ASSERT_TRUE(fetched) << fetched.error().message;

  // The envelope is read back from its text, so the written form is tested along with the values.
  const ReadEnvelope envelope = read_envelope_text(fetched.value().envelope_text());
  EXPECT_THAT(envelope.page.content, HasSubstr("<div id=\"app\"><h1>Built by script</h1></div>"));
  EXPECT_EQ(envelope.raw_content, kShell);
  // A rendered page carries no status, location or headers, even though the server did answer.
  EXPECT_EQ(envelope.page.status_code, std::nullopt);
  EXPECT_EQ(envelope.page.location, std::nullopt);
  // Both values are dereferenced below, so the test has to end here if either is missing.
  ASSERT_TRUE(envelope.page.ttfb_millis && envelope.page.total_load_time_millis);
  // The settling script alone holds every page for 2 s.
  EXPECT_GE(*envelope.page.total_load_time_millis, 2000u);
  EXPECT_LT(*envelope.page.ttfb_millis, *envelope.page.total_load_time_millis);
  EXPECT_FALSE(fetched.value().headers);

  // The browser and the plain GET both ask with the crawl's user agent.
  const auto requests = site_.requests();
  // One request is the browser's and one the plain GET's. The loop passes over other paths, since
  // a browser may ask for things such as an icon by itself.
  ASSERT_EQ(site_.request_count("/app"), 2u);
  for (const RecordedRequest& request : requests) {
    if (request.path == "/app") {
      EXPECT_EQ(request.header("User-Agent"), "FetchTest/1.0");
    }
  }
  // ElementsAre() fixes the order and allows no further record, so a failed plain GET, which would
  // be logged, fails the test too. Only the length and the time vary from run to run.
  EXPECT_THAT(records(),
              ElementsAre("Creating SPA renderer for URL: " + url,
                          "SPA renderer created successfully", "Fetching SPA content from: " + url,
                          MatchesRegex("SPA response received successfully \\(length: [0-9]+\\)"),
                          MatchesRegex("Total load time for " + url + ": [0-9]+ ms")));
}

// An empty raw means that no body is returned. The name becomes part of the test's name, so it
// must be unique and made of letters and digits.
struct PlainGetCase {
  std::string name;
  Response answer;
  std::optional<std::string> raw;
  bool logged = false;
};

// The plain GET beside the render: any status's body, decoded leniently; no body when no
// answer comes (logged) or the body is over 10 MiB.
class PlainGet : public BrowserFetchTest, public ::testing::WithParamInterface<PlainGetCase> {};

TEST_P(PlainGet, KeepsTheBodyAClientWithoutABrowserGets) {
  site_.route("GET", "/page", GetParam().answer);
  const std::string url = site_.url("/page");
  EXPECT_EQ(fetch_unrendered_html("FetchTest/1.0", url, std::chrono::seconds(5)), GetParam().raw);
  EXPECT_EQ(site_.requests().at(0).header("User-Agent"), "FetchTest/1.0");
  // A body over the limit and a missing answer both give no body; only the log record tells them
  // apart.
  if (GetParam().logged) {
    EXPECT_THAT(
        records(),
        ElementsAre(::testing::StartsWith("Could not fetch unrendered HTML for " + url + ": ")));
  } else {
    EXPECT_THAT(records(), ::testing::IsEmpty());
  }
}

// The byte FF is not valid UTF-8 and becomes U+FFFD, the bytes EF BF BD. The limit is inclusive: a
// body of exactly kBodyLimit bytes is kept whole, and one byte more gives no body at all instead
// of a shortened one.
INSTANTIATE_TEST_SUITE_P(
    Answers, PlainGet,
    ::testing::Values(
        PlainGetCase{"Page", Response::html("<p>plain</p>"), "<p>plain</p>"},
        PlainGetCase{"ErrorPageWithBadBytes",
                     Response(404, "<p>gone \xff</p>", {{"Content-Type", "text/html"}}),
                     "<p>gone \xEF\xBF\xBD</p>"},
        PlainGetCase{"NotHtml", Response(200, "%PDF", {{"Content-Type", "application/pdf"}}),
                     "%PDF"},
        PlainGetCase{"TenMebibytes", Response::html(std::string(kBodyLimit, 'a')),
                     std::string(kBodyLimit, 'a')},
        PlainGetCase{"OverTenMebibytes", Response::html(std::string(kBodyLimit + 1, 'a')),
                     std::nullopt},
        PlainGetCase{"NoAnswer", Response::close_connection(), std::nullopt, true}),
    [](const auto& info) { return info.param.name; });

struct RefusedUrl {
  std::string url;
  std::string error;
};

class BrowserFetchRefuses : public ::testing::TestWithParam<RefusedUrl> {};

// The browser is never pointed at its own pages or at script and data URLs; nothing is
// launched for them.
TEST_P(BrowserFetchRefuses, UrlsThatAreNoPagesOfASite) {
  // The settings are left at their default, and there is no browser check, because the URL is
  // refused by its scheme before a launch.
  FetchResult fetched = fetch_rendered_page("FetchTest/1.0", GetParam().url);
  ASSERT_FALSE(fetched);
  EXPECT_EQ(fetched.error().message, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, BrowserFetchRefuses,
    ::testing::Values(RefusedUrl{"chrome://settings/",
                                 "only http, https and file URLs can be rendered (got 'chrome')"},
                      RefusedUrl{
                          "javascript:alert(1)",
                          "only http, https and file URLs can be rendered (got 'javascript')"},
                      RefusedUrl{"data:text/html,<p>x</p>",
                                 "only http, https and file URLs can be rendered (got 'data')"}));

}  // namespace
}  // namespace tarvelin::crawler
