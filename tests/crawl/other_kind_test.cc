// The loop and the page task are written once for every crawler kind. A kind that renders
// pages (its fetch handle is the user agent, its envelope has no status but the unrendered
// HTML) goes through the same steps as the request crawler.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "crawl_site_fixture.h"

namespace tarvelin::crawler {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using testing::Response;

// Runs the shared URL loop with a crawler whose fetch returns fixed HTML and sends no request,
// then checks what was stored, counted and logged. Since the fetch supplies no status or headers,
// these come from the site's answer to HEAD or from defaults. The ending of a URL selects a
// returned error or an exception instead of a page. crawl_rendered opens the session, sets the
// base domain and seeds the stack before it starts the loop.
constexpr std::string_view kRendered =
    "<html><head><title>Rendered</title></head><body>"
    "<h1>Rendered</h1><p>Built by script.</p></body></html>";

struct RenderingCrawler {
  using FetchHandle = std::string;

  static FetchResult fetch_page(const std::string& user_agent, std::string_view url) {
    if (url.ends_with("/broken")) return FetchError{"the renderer gave up"};
    if (url.ends_with("/throws")) throw std::runtime_error("renderer crashed");
    FetchEnvelope envelope;
    envelope.ttfb_millis = 5;
    envelope.total_load_time_millis = 7;
    envelope.content = std::string(kRendered);
    // No text, heading or link here, while the rendered HTML has text and a heading but no link;
    // the rendering-gap test rests on these differences.
    envelope.raw_content = "<html><body><div id=app></div></body></html>";
    // Shows that the handle given to process_url_stack reaches the fetch.
    EXPECT_EQ(user_agent, "Renderer/1.0");
    return FetchReply{envelope.to_json_text(), std::nullopt};
  }

  CrawlerState state;
};

// If either kind stops meeting the concept, the build fails here, at the type concerned.
static_assert(Crawler<RenderingCrawler>);
static_assert(Crawler<RequestCrawler>);

class OtherKindTest : public CrawlSiteTest {
 protected:
  void crawl_rendered(const std::vector<std::string>& urls) {
    CrawlConfig spa = config();
    spa.spa = true;
    spa.user_agent = "Renderer/1.0";
    RenderingCrawler crawler{CrawlerState(spa, CategoryFilter(AuditProfile::kFull))};
    apply_ignore_robots(crawler.state, true);
    const SessionSettings settings{spa.max_pages, spa.concurrent_requests, spa.rate_limit,
                                   spa.disable_external_links, spa.segments};
    ASSERT_TRUE(start_session_storage(crawler.state.session, settings, spa.url, db_path()));
    crawler.state.base_domain->put(*url_host_port(site_.base_url()));
    for (const std::string& url : urls) crawler.state.url_stack->write()->push_back(url);
    process_url_stack(crawler, crawler.state.analyzer_settings->user_agent,
                      UrlLoopSeams{kTestTimeout, nullptr});
    // The crawler is local to this function, so its counters are copied out once the loop has
    // returned.
    active_after_ = crawler.state.active_tasks->load();
    pages_after_ = crawler.state.page_results->load();
  }

  // These starting values fail the checks: if the session does not open, the ASSERT leaves only
  // crawl_rendered, and the test then finds 1 active task instead of 0 and 0 pages instead of 1.
  std::uint64_t active_after_ = 1;
  std::uint64_t pages_after_ = 0;
};

TEST_F(OtherKindTest, ARenderedPageWithoutHeadAnswerIsStoredWithStatus200) {
  // With no HEAD answer and no status in the envelope, nothing supplies a status, and the page is
  // stored with 200 and empty headers.
  site_.route("HEAD", "/app", Response::close_connection());
  crawl_rendered({site_.url("/app")});

  EXPECT_THAT(pages(), ElementsAre(ElementsAre(site_.url("/app"), "200", std::string(kRendered),
                                               "{}", std::nullopt, "[]")));
  EXPECT_THAT(outputs_of(site_.url("/app")), Contains("complete_analysis"));
  EXPECT_EQ(pages_after_, 1u);
}

TEST_F(OtherKindTest, TheUnrenderedHtmlGivesTheRenderingGapIssues) {
  crawl_rendered({site_.url("/app")});

  const std::string warnings = output_of(site_.url("/app"), "warnings");
  // All of the rendered text is absent from the unrendered HTML, hence 100%.
  EXPECT_THAT(warnings, ::testing::HasSubstr(
                            R"("100% of this page's text appears only after JavaScript runs")"));
  EXPECT_THAT(warnings,
              ::testing::HasSubstr(R"("key":"ai_readiness.headings_require_javascript")"));
  EXPECT_THAT(warnings, ::testing::Not(::testing::HasSubstr("links_require_javascript")));
}

TEST_F(OtherKindTest, TheHeadAnswerGivesStatusAndHeadersWhenTheFetchHasNone) {
  // The body "gone" is never fetched; the 404 and the header arrive through HEAD, and the header's
  // name is stored in lower case.
  site_.route("GET", "/missing", Response(404, "gone", {{"X-Reason", "test"}}));
  crawl_rendered({site_.url("/missing")});

  storage::RawDb db(db_path());
  EXPECT_EQ(db.scalar("SELECT status_code FROM pages"), "404");
  EXPECT_THAT(db.scalar("SELECT response_headers FROM pages"),
              ::testing::HasSubstr(R"("x-reason":"test")"));
}

TEST_F(OtherKindTest, FailedAndCrashedFetchesEndTheirTasksAndTheCounterFalls) {
  crawl_rendered({site_.url("/broken"), site_.url("/throws"), site_.url("/fine")});

  // Three tasks start and each must lower the counter, whether its fetch returns an error, throws
  // or succeeds; only /fine yields a page.
  EXPECT_EQ(active_after_, 0u);
  EXPECT_EQ(pages_after_, 1u);
  // The doubled backslash matches the log's escaped form, the characters \x1b rather than the
  // escape byte. The URL appears twice because the fetch failure's message is nested in the page
  // error.
  EXPECT_THAT(log_.host_lines(), Contains("\\x1b[91mError analyzing page " + site_.url("/broken") +
                                          ": Content fetch failed for " + site_.url("/broken") +
                                          ": the renderer gave up\\x1b[0m"));
}

}  // namespace
}  // namespace tarvelin::crawler
