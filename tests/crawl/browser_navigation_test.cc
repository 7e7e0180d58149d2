// A browser crawl follows the navigations a page starts itself: a page that leads to another by
// a script or a meta refresh, at the start of the crawl or deeper in the site, is stored under
// its own URL with the document it led to and that document's URL as its redirect target; a
// page that never stops navigating fails with the browser's error. The crawl runs the real
// browser fetch through the loop and the page task, with the renderer's pauses shortened.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "crawl_site_fixture.h"
#include "quarnel/crawler/browser_crawler_fetch.h"
#include "support/browser_check.h"

namespace tarvelin::crawler {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using testing::RecordedRequest;
using testing::Response;
using ::testing::StartsWith;

// The browser crawler's fetch, with the renderer's own pauses shortened; the settling script's
// fixed two seconds stay.
struct QuickBrowserCrawler {
  using FetchHandle = std::string;

  static FetchResult fetch_page(const std::string& user_agent, std::string_view url) {
    BrowserFetchSettings settings;
    settings.renderer.timeouts.launch = std::chrono::seconds(60);
    settings.renderer.network_wait = std::chrono::milliseconds(100);
    settings.renderer.extraction_pause = std::chrono::milliseconds(100);
    settings.get_timeout = std::chrono::seconds(10);
    return fetch_rendered_page(user_agent, url, settings);
  }

  CrawlerState state;
};

static_assert(Crawler<QuickBrowserCrawler>);

std::string html(const std::string& head, const std::string& body) {
  return "<!DOCTYPE html><html lang=\"en\"><head>" + head + "</head><body>" + body +
         "</body></html>";
}

class BrowserNavigationTest : public CrawlSiteTest {
 protected:
  void SetUp() override { TARVELIN_REQUIRE_BROWSER_OR_SKIP(); }

  // Crawls from `seeds` with the browser; every seed is a start page.
  void crawl_in_browser(const std::vector<std::string>& seeds) {
    CrawlConfig spa = config();
    spa.spa = true;
    spa.concurrent_requests = 20;
    QuickBrowserCrawler crawler{CrawlerState(spa, CategoryFilter(AuditProfile::kFull))};
    apply_ignore_robots(crawler.state, true);
    const SessionSettings settings{spa.max_pages, spa.concurrent_requests, spa.rate_limit,
                                   spa.disable_external_links, spa.segments};
    ASSERT_TRUE(start_session_storage(crawler.state.session, settings, spa.url, db_path()));
    crawler.state.base_domain->put(*url_host_port(site_.base_url()));
    for (const std::string& seed : seeds) crawler.state.url_stack->write()->push_back(seed);
    process_url_stack(crawler, crawler.state.analyzer_settings->user_agent,
                      UrlLoopSeams{std::chrono::seconds(10), nullptr});
  }

  // url -> {html, redirected_to} of every stored page.
  std::map<std::string, std::pair<std::string, std::string>> stored() {
    std::map<std::string, std::pair<std::string, std::string>> rows;
    for (const auto& row : pages()) {
      rows[row[0].value_or("")] = {row[2].value_or(""), row[4].value_or("(none)")};
    }
    return rows;
  }

  std::size_t documents_requested(const std::string& path) const {
    std::size_t count = 0;
    for (const RecordedRequest& request : site_.requests()) {
      if (request.path == path && request.method == "GET") ++count;
    }
    return count;
  }
};

TEST_F(BrowserNavigationTest, PagesThatNavigateThemselvesAreStoredWithTheirFinalDocument) {
  site_.route("GET", "/meta-start",
              Response::html(html("<meta http-equiv=\"refresh\" content=\"0;url=/app\">",
                                  "<p>Leaving by refresh.</p>")));
  site_.route("GET", "/script-start",
              Response::html(
                  html("<script>location.replace('/app')</script>", "<p>Leaving by script.</p>")));
  site_.route("GET", "/app",
              Response::html(html("<title>App</title>",
                                  "<h1>App content</h1><a href=\"/deep-meta\">m</a>"
                                  "<a href=\"/deep-script\">s</a><a href=\"/forever\">f</a>"
                                  "<a href=\"/final\">final</a>")));
  site_.route("GET", "/deep-meta",
              Response::html(html("<meta http-equiv=\"refresh\" content=\"0; url=/final\">",
                                  "<p>Deep, leaving by refresh.</p>")));
  // Leaves once the page has loaded, while the renderer waits for it to settle.
  site_.route("GET", "/deep-script",
              Response::html(html("",
                                  "<p>Deep, leaving by script.</p><script>"
                                  "addEventListener('load', () => setTimeout(() => "
                                  "{ location.href = '/final'; }, 100));</script>")));
  site_.route("GET", "/final",
              Response::html(html("<title>Final</title>", "<h1>Final content</h1>")));
  // Every document sends the tab on to the next one.
  site_.route("GET", "/forever",
              Response::html(html("<script>location.replace('/forever?' + "
                                  "(Number(location.search.slice(1)) + 1))</script>",
                                  "<p>Never here for long.</p>")));
  // The document led to sits in another folder: its relative links are that folder's.
  site_.route("GET", "/folder-start",
              Response::html(html("<meta http-equiv=\"refresh\" content=\"0;url=/docs/intro\">",
                                  "<p>Leaving for the docs.</p>")));
  site_.route("GET", "/docs/intro",
              Response::html(html("<title>Intro</title>", "<a href=\"guide\">Guide</a>")));
  site_.route("GET", "/docs/guide", Response::html(html("<title>Guide</title>", "<p>Guide</p>")));
  crawl_in_browser(
      {site_.url("/meta-start"), site_.url("/script-start"), site_.url("/folder-start")});

  const auto rows = stored();
  const std::string app = site_.url("/app");
  const std::string final_page = site_.url("/final");
  for (const auto& [path, target, content] :
       {std::tuple{"/meta-start", app, "<h1>App content</h1>"},
        std::tuple{"/script-start", app, "<h1>App content</h1>"},
        std::tuple{"/deep-meta", final_page, "<h1>Final content</h1>"},
        std::tuple{"/deep-script", final_page, "<h1>Final content</h1>"},
        std::tuple{"/app", std::string("(none)"), "<h1>App content</h1>"},
        std::tuple{"/final", std::string("(none)"), "<h1>Final content</h1>"},
        std::tuple{"/folder-start", site_.url("/docs/intro"), "Guide</a>"},
        std::tuple{"/docs/intro", std::string("(none)"), "Guide</a>"},
        std::tuple{"/docs/guide", std::string("(none)"), "<p>Guide</p>"}}) {
    SCOPED_TRACE(path);
    ASSERT_EQ(rows.count(site_.url(path)), 1u);
    const auto& [stored_html, redirected_to] = rows.at(site_.url(path));
    EXPECT_THAT(stored_html, HasSubstr(content));
    EXPECT_EQ(redirected_to, target);
  }
  EXPECT_EQ(rows.count(site_.url("/forever")), 0u);
  EXPECT_EQ(rows.size(), 9u);
  EXPECT_EQ(documents_requested("/guide"), 0u);

  // The page that never settles goes through the five navigations followed and fails at the
  // sixth.
  const std::string forever = site_.url("/forever");
  EXPECT_THAT(log_.host_lines(),
              Contains(StartsWith(
                  "\\x1b[91mError analyzing page " + forever + ": Content fetch failed for " +
                  forever + ": The page navigated away from " + forever + " to " + forever + "?")));
  EXPECT_GE(documents_requested("/forever"), 6u);
  EXPECT_LE(documents_requested("/forever"), 8u);
}

}  // namespace
}  // namespace tarvelin::crawler
