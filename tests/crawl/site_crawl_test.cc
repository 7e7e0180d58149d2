// Whole crawls of small loopback sites: pages found through links and stored with their
// outputs, external links, duplicate and empty bodies, redirects, database failures, a hostile
// page and an error page that links relatively.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "crawl_site_fixture.h"

namespace tarvelin::crawler {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::Response;
using ::testing::UnorderedElementsAre;

// Builds a page whose body repeats its title, so two titles give two different bodies, while the
// same title and links give identical bytes. The duplicate test relies on the second case. The
// links go in as raw HTML.
std::string linked_page_html(const std::string& title, const std::string& links) {
  return "<!DOCTYPE html><html lang=\"en\"><head><title>" + title + "</title></head><body><h1>" +
         title + "</h1><p>Some text about " + title + ".</p>" + links + "</body></html>";
}

class SiteCrawlTest : public CrawlSiteTest {
 protected:
  // Reads one column of the page row for a URL through a database handle opened for this call. An
  // SQL NULL comes back as nullopt.
  std::optional<std::string> column(const std::string& url, const std::string& name) {
    storage::RawDb db(db_path());
    const auto rows = db.rows("SELECT " + name + " FROM pages WHERE url = '" + url + "'");
    // The marker keeps a missing row apart from a NULL column: an expectation of nullopt passes
    // only when the row exists.
    if (rows.empty()) return "<no row>";
    return rows[0][0];
  }
};

TEST_F(SiteCrawlTest, FollowsLinksAndStoresEachPageWithItsOutputs) {
  // A second loopback server stands for a foreign site, and its own request count shows how often
  // the crawl goes there.
  testing::TestHttpServer other;
  const std::string external = other.url("/elsewhere");
  // Four kinds of link: a root-relative path, a relative one, an absolute URL on the other server
  // and a mail address. They make up the "Extracted 4 links" record checked at the end.
  site_.route("GET", "/",
              Response::html(linked_page_html(
                  "Home", "<a href=\"/a\">A</a> <a href=\"b\">B</a> <a href=\"" + external +
                              "\">Out</a> <a href=\"mailto:x@y.z\">Mail</a>")));
  site_.route("GET", "/a", Response::html(linked_page_html("Page A", "<a href=\"/\">Home</a>")));
  site_.route("GET", "/b", Response::html(linked_page_html("Page B", "")));
  CrawlConfig crawl_config = config();
  // The pattern matches URLs that end in /a or /b, so the home page stays without a segment and
  // its column is NULL.
  crawl_config.segments = {{"letters", "/[ab]$"}};
  start(crawl_config);
  crawl({site_.url("/")});

  // The external link gets a row of its own but is no page result, so four rows stand beside a
  // count of three.
  EXPECT_THAT(stored_urls(),
              UnorderedElementsAre(site_.url("/"), site_.url("/a"), site_.url("/b"), external));
  EXPECT_EQ(crawler_->state().page_results->load(), 3u);
  EXPECT_EQ(other.request_count(), 1u);
  EXPECT_EQ(column(site_.url("/"), "status_code"), "200");
  // The stored HTML must equal the served body byte for byte.
  EXPECT_EQ(column(site_.url("/a"), "html_content"),
            linked_page_html("Page A", "<a href=\"/\">Home</a>"));
  EXPECT_THAT(*column(site_.url("/"), "response_headers"),
              HasSubstr(R"("content-type":"text/html)"));
  // Every link is recorded; the mail link is never requested.
  EXPECT_EQ(column(site_.url("/"), "outgoing_links"),
            nlohmann::json({site_.url("/a"), site_.url("/b"), external, "mailto:x@y.z"}).dump());
  EXPECT_EQ(column(site_.url("/a"), "segment_name"), "letters");
  EXPECT_EQ(column(site_.url("/"), "segment_name"), std::nullopt);
  // The external row exists with a NULL here: the links of a foreign page are not recorded, and no
  // analysis output is stored for it either.
  EXPECT_EQ(column(external, "outgoing_links"), std::nullopt);

  EXPECT_THAT(outputs_of(site_.url("/b")), Contains("complete_analysis"));
  const auto analysis = nlohmann::json::parse(output_of(site_.url("/b"), "complete_analysis"));
  EXPECT_EQ(analysis["url"], site_.url("/b"));
  EXPECT_EQ(analysis["title"], "Page B");
  EXPECT_TRUE(analysis["ttfb_millis"].is_number());
  EXPECT_THAT(outputs_of(external), IsEmpty());

  const auto lines = log_.host_lines();
  EXPECT_THAT(lines, Contains(HasSubstr("TTFB for " + site_.url("/a"))));
  EXPECT_EQ(lines.back(), "Stack processing complete. Total pages analyzed: 3");
  EXPECT_THAT(log_.loop_records(), Contains("Page analysis completed for: " + site_.url("/b")));
  EXPECT_THAT(log_.loop_records(), Contains("Extracted 4 links from page"));
}

// Six URLs are crawled and five stored, because /two repeats the body of /one. The two 404 answers
// have the same empty body, yet both keep their rows.
TEST_F(SiteCrawlTest, ADuplicateHtmlBodyIsDroppedButEmptyBodiesNeverAre) {
  const std::string same = linked_page_html("Same", "");
  site_.route("GET", "/one", Response::html(same));
  site_.route("GET", "/two", Response::html(same));
  site_.route("GET", "/image1.png", Response(200, "\x89PNG1", {{"Content-Type", "image/png"}}));
  site_.route("GET", "/image2.png", Response(200, "\x89PNG2", {{"Content-Type", "image/png"}}));
  site_.route("GET", "/gone1", Response(404));
  site_.route("GET", "/gone2", Response(404));
  CrawlConfig sequential = config();
  // With one task at a time the crawl order is fixed, which decides which of the two equal pages
  // counts as the duplicate and lets the rows be compared in order.
  sequential.concurrent_requests = 1;
  start(sequential);
  // The URLs are listed backwards because the stack is taken from its end: /one is crawled first
  // and /gone2 last.
  crawl({site_.url("/gone2"), site_.url("/gone1"), site_.url("/image2.png"),
         site_.url("/image1.png"), site_.url("/two"), site_.url("/one")});

  EXPECT_THAT(stored_urls(),
              ElementsAre(site_.url("/one"), site_.url("/image1.png"), site_.url("/image2.png"),
                          site_.url("/gone1"), site_.url("/gone2")));
  EXPECT_EQ(column(site_.url("/image2.png"), "status_code"), "200");
  EXPECT_EQ(column(site_.url("/gone2"), "status_code"), "404");
  EXPECT_EQ(crawler_->state().page_results->load(), 5u);
  // Only the HTML body leaves a hash. The images and the empty 404 bodies add none, so they cannot
  // be taken for duplicates of one another.
  EXPECT_EQ(crawler_->state().content_hashes->read()->size(), 1u);
}

TEST_F(SiteCrawlTest, ARedirectIsStoredWithItsTargetWhichIsCrawledNext) {
  site_.route("GET", "/old/page", Response::redirect("/new", 301));
  site_.route("GET", "/new", Response::html(linked_page_html("New", "")));
  start(config());
  // Only the old URL is given, so /new can be reached through the redirect alone.
  crawl({site_.url("/old/page")});

  EXPECT_THAT(stored_urls(), ElementsAre(site_.url("/old/page"), site_.url("/new")));
  EXPECT_EQ(column(site_.url("/old/page"), "status_code"), "301");
  EXPECT_EQ(column(site_.url("/old/page"), "redirected_to"), site_.url("/new"));
  // The page at /new has no links, so this record comes from the redirect, whose target counts as
  // its one link.
  EXPECT_THAT(log_.loop_records(), Contains("Extracted 1 links from page"));
  EXPECT_TRUE(crawler_->state().content_hashes->read()->size() == 1u);
}

// The loop and the chain are crawled apart: crawled together, a chain that runs ahead can
// take every place of the limit before the loop's second page is requested.
TEST_F(SiteCrawlTest, RedirectLoopsStopAtVisitedUrls) {
  site_.route("GET", "/loop/a", Response::redirect("/loop/b"));
  site_.route("GET", "/loop/b", Response::redirect("/loop/a"));
  CrawlConfig limited = config();
  // The limit is only a backstop: the loop has two pages, so a count of 2 below shows that the
  // visited URLs ended the crawl and not the limit.
  limited.max_pages = 6;
  start(limited);
  crawl({site_.url("/loop/a")});

  EXPECT_EQ(site_.request_count("/loop/a"), 2u);  // HEAD and GET, once
  EXPECT_EQ(site_.request_count("/loop/b"), 2u);
  EXPECT_EQ(crawler_->state().page_results->load(), 2u);
  EXPECT_TRUE(crawler_->state().url_stack->read()->empty());
}

TEST_F(SiteCrawlTest, EndlessRedirectsStopAtThePageLimit) {
  // The chain is longer than both the page limit of 6 and the 20 redirects in a row that the URL
  // loop follows, so the page limit is what stops it first.
  for (int i = 0; i < 50; ++i) {
    site_.route("GET", "/chain/" + std::to_string(i),
                Response::redirect("/chain/" + std::to_string(i + 1)));
  }
  CrawlConfig limited = config();
  limited.max_pages = 6;
  start(limited);
  crawl({site_.url("/chain/0")});

  EXPECT_EQ(crawler_->state().page_results->load(), 6u);
  // Six pages at a HEAD and a GET each make 12 requests. Without the limit, the stop after 20
  // redirects would still allow 21 pages and 42 requests, which this bound rules out.
  EXPECT_LT(site_.request_count(), 40u);
  EXPECT_TRUE(crawler_->state().url_stack->read()->empty());
}

// The page requests of a crawl, HEAD and GET, reuse the crawl's open connections instead of
// connecting once per request.
TEST_F(SiteCrawlTest, PageRequestsReuseTheCrawlsConnections) {
  constexpr int kPages = 8;
  std::string links;
  for (int i = 0; i < kPages; ++i) {
    const std::string path = "/p" + std::to_string(i);
    links += "<a href=\"" + path + "\">" + std::to_string(i) + "</a>";
    site_.route("GET", path, Response::html(linked_page_html("Page " + std::to_string(i), "")));
  }
  site_.route("GET", "/", Response::html(linked_page_html("Home", links)));
  CrawlConfig serial = config();
  // One task at a time keeps parallel requests from needing connections of their own, which would
  // blur the count.
  serial.concurrent_requests = 1;
  start(serial);
  crawl({site_.url("/")});

  std::size_t page_requests = 0;
  std::set<int> ports;
  for (const testing::RecordedRequest& request : site_.requests()) {
    // The robots.txt request belongs to no page and would upset the exact count below.
    if (request.path == "/robots.txt") continue;
    ++page_requests;
    // Each open connection has its own client port, so the number of distinct ports shows how many
    // connections the requests used.
    ports.insert(request.remote_port);
  }
  // Eight linked pages and the home page take a HEAD and a GET each, 18 requests in all, so at
  // most 18 / 3 = 6 connections are allowed.
  ASSERT_EQ(page_requests, 2u * (kPages + 1));
  // The test server closes a connection after a few requests, so several are expected; one
  // per HEAD would be more than half of the requests.
  EXPECT_LE(ports.size(), page_requests / 3);
}

// A page whose request brings no page gives its place under the page limit back.
TEST_F(SiteCrawlTest, AFailedFetchDoesNotUseUpThePageLimit) {
  // The broken link is listed last and so is taken first, while places under the limit are still
  // free. If its failure kept a place, home and /broken would use two of the three and /ok1 would
  // never be crawled.
  site_.route("GET", "/",
              Response::html(linked_page_html("Home",
                                              "<a href=\"/ok1\">1</a><a href=\"/ok2\">2</a>"
                                              "<a href=\"/broken\">3</a>")));
  // The HEAD succeeds so that the failure comes at the GET, when the page already holds its place.
  site_.route("HEAD", "/broken", Response(200));
  site_.route("GET", "/broken", Response::close_connection());
  site_.route("GET", "/ok1", Response::html(linked_page_html("One", "")));
  site_.route("GET", "/ok2", Response::html(linked_page_html("Two", "")));
  CrawlConfig limited = config();
  limited.concurrent_requests = 1;
  limited.max_pages = 3;
  start(limited);
  crawl({site_.url("/")});

  // The later link lies on top of the stack, hence /ok2 before /ok1.
  EXPECT_THAT(stored_urls(), ElementsAre(site_.url("/"), site_.url("/ok2"), site_.url("/ok1")));
  EXPECT_EQ(crawler_->state().stored_pages->load(), 3u);
}

TEST_F(SiteCrawlTest, AGetAnswerDecidesTheStoredStatusWhenHeadIsRefused) {
  site_.route("HEAD", "/page", Response(405, "", {{"Allow", "GET"}}));
  site_.route("GET", "/page", Response::html(linked_page_html("Page", "")));
  start(config());
  crawl({site_.url("/page")});

  EXPECT_EQ(column(site_.url("/page"), "status_code"), "200");
  EXPECT_THAT(*column(site_.url("/page"), "response_headers"), HasSubstr("text/html"));
  // The Allow header came only with the refused HEAD, so its absence shows that the stored headers
  // are those of the GET. Header names are stored in lower case, which is why the search is too.
  EXPECT_THAT(*column(site_.url("/page"), "response_headers"), ::testing::Not(HasSubstr("allow")));
}

TEST_F(SiteCrawlTest, WithoutASessionPagesAreAnalysedAndTheirLinksFollowed) {
  site_.route("GET", "/", Response::html(linked_page_html("Home", "<a href=\"/next\">Next</a>")));
  site_.route("GET", "/next", Response::html(linked_page_html("Next", "")));
  start(config(), /*with_session=*/false);
  crawl({site_.url("/")});

  // Results are counted even though there is no session to store them in, and the second one
  // proves that the home page's link was followed.
  EXPECT_EQ(crawler_->state().page_results->load(), 2u);
  // The doubled backslash is meant: the log holds the colour code as the visible characters \x1b,
  // not as an escape byte.
  EXPECT_THAT(log_.host_lines(), Contains("\\x1b[91mDatabase or session not available for " +
                                          site_.url("/next") + "\\x1b[0m"));
}

TEST_F(SiteCrawlTest, AFailedPageInsertIsLoggedAndTheCrawlGoesOn) {
  site_.route("GET", "/", Response::html(linked_page_html("Home", "<a href=\"/next\">Next</a>")));
  site_.route("GET", "/next", Response::html(linked_page_html("Next", "")));
  start(config());
  // The id is replaced after the start, once the crawler's state exists, so the crawl runs
  // normally until its page inserts fail.
  crawler_->state().session.session_id->put("no-such-session");
  crawl({site_.url("/")});

  EXPECT_TRUE(pages().empty());
  // A failed insert does not take the page result back: both pages count although no row was
  // written.
  EXPECT_EQ(crawler_->state().page_results->load(), 2u);
  const auto lines = log_.host_lines();
  EXPECT_THAT(lines, Contains(::testing::StartsWith("\\x1b[91mDatabase error for " +
                                                    site_.url("/next") + ": ")));
}

TEST_F(SiteCrawlTest, APageWithAHugeNumberOfLinksStaysWithinThePageLimit) {
  std::string links;
  constexpr int kLinks = 10000;
  for (int i = 0; i < kLinks; ++i) links += "<a href=\"/p" + std::to_string(i) + "\">x</a>";
  site_.route("GET", "/", Response::html(linked_page_html("Many", links)));
  CrawlConfig limited = config();
  limited.max_pages = 3;
  start(limited);
  crawl({site_.url("/")});

  EXPECT_EQ(crawler_->state().page_results->load(), 3u);
  // Thousands of links are still waiting when the limit is reached, and the loop must discard
  // them.
  EXPECT_TRUE(crawler_->state().url_stack->read()->empty());
  // The start page, the first batch and one dispatch per result until the limit.
  EXPECT_LE(crawler_->state().visited_urls->read()->size(), 1u + 4u + 2u);
  EXPECT_THAT(log_.host_lines(), Contains("Page limit reached (3 pages). Stopping crawl."));
}

// The site's own error page answers every missing URL and links relatively, as many 404
// templates do: followed, its links would lead one folder deeper at every missing URL. The
// crawl stores the site and each broken link once, and requests nothing the error page alone
// links to. The page limit only bounds a crawl that would not end.
TEST_F(SiteCrawlTest, AnErrorPageThatLinksRelativelyLeadsTheCrawlNowhere) {
  site_.route("GET", "/",
              Response::html(linked_page_html(
                  "Home", R"(<a href="docs/ok.html">Ok</a> <a href="docs/gone.html">Gone</a>)")));
  // The first link names /docs/gone.html, as the home page does, but with a fragment. The fragment
  // does not make a new URL, so the page is still requested only once.
  site_.route("GET", "/docs/ok.html",
              Response::html(linked_page_html(
                  "Ok", R"(<a href="gone.html#part">Gone</a> <a href="missing/">Missing</a>)")));
  // Relative links resolve against the missing URL: "search/" means /docs/search/ on gone.html but
  // /docs/missing/search/ on missing/, so following them would find new URLs without end.
  site_.otherwise(Response::html(
      linked_page_html("Not Found",
                       R"(<a href="search/">Search</a> <a href="../index.html">Index</a> )"
                       R"(<a href="help/?q=1">Help</a> <a href="/">Home</a>)"),
      404));
  CrawlConfig limited = config();
  limited.max_pages = 50;
  start(limited);
  crawl({site_.url("/")});

  // Both broken links return the same HTML and still get a row each, so an error page is not
  // dropped as a duplicate body.
  EXPECT_THAT(stored_urls(),
              UnorderedElementsAre(site_.url("/"), site_.url("/docs/ok.html"),
                                   site_.url("/docs/gone.html"), site_.url("/docs/missing/")));
  EXPECT_EQ(column(site_.url("/docs/missing/"), "status_code"), "404");
  EXPECT_EQ(site_.request_count("/docs/gone.html"), 2u);  // HEAD, GET
  for (const auto& request : site_.requests()) {
    EXPECT_THAT(request.path,
                ::testing::Not(::testing::AnyOf(HasSubstr("search"), HasSubstr("index.html"),
                                                HasSubstr("help"))));
  }
  // The error page keeps its links in its own record.
  EXPECT_THAT(*column(site_.url("/docs/gone.html"), "outgoing_links"),
              HasSubstr(site_.url("/docs/search/")));
}

}  // namespace
}  // namespace tarvelin::crawler
