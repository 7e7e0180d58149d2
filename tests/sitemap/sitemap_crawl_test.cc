/*
 * Crawls a small loopback site from its sitemap and checks the outcome from three sides: the
 * requests the server received, the page rows in the crawl database and the log lines. A test
 * routes its sitemap first, then runs the crawl, which needs a database session opened before it
 * starts, and then reads the results. A sitemap that cannot be fetched or parsed still ends as a
 * successful crawl of zero pages, while a start URL without a host gives an error.
 */
#include "quarnel/crawler/sitemap_crawl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "quarnel/crawler/request_crawler.h"
#include "quarnel/crawler/session_storage.h"
#include "quarnel/crawler/url_loop.h"
#include "storage/crawl_db_fixture.h"
#include "support/http_server.h"
#include "support/log_lines.h"
#include "support/temp_dir.h"

namespace tarvelin::crawler {
namespace {

using testing::Response;
using Texts = std::vector<std::string>;

constexpr std::chrono::milliseconds kTestTimeout{1500};

Response xml(std::string body) {
  return Response(200, std::move(body), {{"Content-Type", "application/xml"}});
}

// A loopback site crawled from its sitemap by a request crawler with a crawl database session.
class SitemapCrawlTest : public ::testing::Test {
 protected:
  // The one link among these pages goes from /a to /c, so a crawl that starts with /a must also
  // reach /c, while /b and /c lead nowhere. Sitemap routes are left to the tests.
  void SetUp() override {
    site_.route("GET", "/robots.txt", Response(404));
    site_.route("GET", "/a", Response::html("<html><body><a href=\"/c\">c</a></body></html>"));
    site_.route("GET", "/b", Response::html("<html><body><p>b</p></body></html>"));
    site_.route("GET", "/c", Response::html("<html><body><p>c</p></body></html>"));
  }

  // Paths go into the XML unescaped, so they must hold no ampersand or less-than sign.
  std::string urlset(const Texts& paths) const {
    std::string body = "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">";
    for (const auto& path : paths) body += "<url><loc>" + site_.url(path) + "</loc></url>";
    return body + "</urlset>";
  }

  // Declares no namespace, unlike the urlset, so the index test passes only if none is required.
  std::string sitemap_index(const Texts& paths) const {
    std::string body = "<sitemapindex>";
    for (const auto& path : paths) body += "<sitemap><loc>" + site_.url(path) + "</loc></sitemap>";
    return body + "</sitemapindex>";
  }

  // Uses the sitemap's URL both as the configured start URL and as the sitemap to read. The
  // crawler is local to this call, so it is destroyed before a test opens the database.
  SitemapResult<void> crawl_from(const std::string& path) {
    CrawlConfig config = CrawlConfig::with_url(site_.url(path));
    config.rate_limit = 0;
    config.concurrent_requests = 4;
    RequestCrawler crawler(config, CategoryFilter(AuditProfile::kFull),
                           RequestCrawlerSeams{kTestTimeout, nullptr});
    const SessionSettings settings{config.max_pages, config.concurrent_requests, config.rate_limit,
                                   config.disable_external_links, config.segments};
    const auto started =
        start_session_storage(crawler.state().session, settings, config.url, db_path());
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value; the crawl runs even if the session failed to start.
    EXPECT_TRUE(started) << started.error().message();
    return crawl_sitemap(crawler, site_.url(path), UrlLoopSeams{kTestTimeout, nullptr});
  }

  std::string db_path() const { return dir_.file("crawl.db").string(); }

  // The pages the site served, sorted: sitemaps and robots.txt left out.
  Texts fetched_pages() const {
    // Repeats are kept, so a page fetched twice fails the comparison. Sorting is needed because up
    // to four requests run at once and may arrive in any order.
    Texts paths;
    for (const auto& request : site_.requests()) {
      if (request.method == "GET" && !request.path.ends_with(".xml") &&
          request.path != "/robots.txt") {
        paths.push_back(request.path);
      }
    }
    std::sort(paths.begin(), paths.end());
    return paths;
  }

  // The paths of the session's stored pages, sorted.
  Texts stored_pages() {
    storage::RawDb db(db_path());
    Texts paths;
    // Cutting off the base URL leaves the path, such as "/a". A stored URL shorter than the base
    // would make substr throw.
    for (const auto& row : db.rows("SELECT url FROM pages")) {
      paths.push_back(row[0].value_or("").substr(site_.base_url().size()));
    }
    std::sort(paths.begin(), paths.end());
    return paths;
  }

  bool logged(const std::string& line) const {
    const Texts lines = log_.lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  // GoogleTest builds a new fixture for each test, so request counts and the database file start
  // afresh.
  testing::TestHttpServer site_;
  testing::TempDir dir_;
  LogLines log_;
};

TEST_F(SitemapCrawlTest, UrlsetPagesAndTheirLinksAreCrawled) {
  site_.route("GET", "/sitemap.xml", xml(urlset({"/a", "/b"})));
  ASSERT_TRUE(crawl_from("/sitemap.xml").ok());
  EXPECT_EQ(fetched_pages(), (Texts{"/a", "/b", "/c"}));
  EXPECT_EQ(stored_pages(), (Texts{"/a", "/b", "/c"}));
  // Two URLs come from the sitemap; the third page analyzed is /c, found through the link on /a.
  EXPECT_TRUE(logged("Added 2 URLs to stack"));
  EXPECT_TRUE(logged("Stack processing complete. Total pages analyzed: 3"));
  EXPECT_EQ(site_.request_count("/sitemap.xml"), 1u);
}

TEST_F(SitemapCrawlTest, IndexOfTwoSitemaps) {
  site_.route("GET", "/sitemap.xml", xml(sitemap_index({"/one.xml", "/two.xml"})));
  site_.route("GET", "/one.xml", xml(urlset({"/b"})));
  site_.route("GET", "/two.xml", xml(urlset({"/c"})));
  ASSERT_TRUE(crawl_from("/sitemap.xml").ok());
  EXPECT_EQ(fetched_pages(), (Texts{"/b", "/c"}));
  EXPECT_EQ(stored_pages(), (Texts{"/b", "/c"}));
  // The two URLs are the index's entries, as each inner sitemap lists just one. The count of 0
  // below does not mean that no page was crawled.
  EXPECT_TRUE(logged("Successfully parsed sitemap. Found 2 URLs"));
  EXPECT_TRUE(logged("Added 0 URLs to stack"));
}

TEST_F(SitemapCrawlTest, MovedSitemapIsFollowed) {
  site_.route("GET", "/old.xml", Response::redirect(site_.url("/sitemap.xml"), 301));
  site_.route("GET", "/sitemap.xml", xml(urlset({"/b"})));
  ASSERT_TRUE(crawl_from("/old.xml").ok());
  EXPECT_EQ(stored_pages(), (Texts{"/b"}));
  EXPECT_TRUE(logged("Fetching URL: " + site_.url("/sitemap.xml")));
}

TEST_F(SitemapCrawlTest, MissingSitemapCrawlsNothing) {
  ASSERT_TRUE(crawl_from("/sitemap.xml").ok());
  EXPECT_TRUE(fetched_pages().empty());
  // The doubled backslash makes the expected line hold the visible characters \x1b, not an escape
  // byte.
  EXPECT_TRUE(logged("Failed to fetch sitemap: \\x1b[91mHTTP error 404 Not Found for URL: " +
                     site_.url("/sitemap.xml") + "\\x1b[0m"));
  EXPECT_TRUE(logged("No more URLs to process and no active tasks. Finishing..."));
  EXPECT_TRUE(logged("Stack processing complete. Total pages analyzed: 0"));
}

TEST_F(SitemapCrawlTest, MalformedSitemapCrawlsNothing) {
  // The loc for /a is complete before the unclosed url element breaks the document, yet /a must
  // not be crawled.
  site_.route("GET", "/sitemap.xml",
              xml("<urlset><url><loc>" + site_.url("/a") + "</loc></urlset>"));
  ASSERT_TRUE(crawl_from("/sitemap.xml").ok());
  EXPECT_TRUE(fetched_pages().empty());
  const Texts lines = log_.lines();
  // Compares the start of the line alone, since the byte offset that ends the message varies with
  // the length of the site's URL.
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.starts_with("Failed to parse sitemap: Start-end tags mismatch");
  }));
  EXPECT_TRUE(logged("Stack processing complete. Total pages analyzed: 0"));
}

TEST_F(SitemapCrawlTest, StartUrlWithoutHostIsTheCrawlsError) {
  // Built without crawl_from, which can only make URLs on the test site; the refusal must come
  // before the loop logs its start.
  RequestCrawler crawler(CrawlConfig::with_url("file:///s.xml"),
                         CategoryFilter(AuditProfile::kFull));
  const auto result = crawl_sitemap(crawler, "file:///s.xml");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "Invalid sitemap URL provided.");
  EXPECT_FALSE(logged("Starting stack processing"));
}

}  // namespace
}  // namespace tarvelin::crawler
