// Sitemap mode of the crawl run: when it is chosen, and what a crawl from a sitemap stores and
// reports.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "crawl_logic/crawl_run.h"
#include "storage/crawl_db_fixture.h"
#include "support/http_server.h"
#include "support/log_lines.h"
#include "support/temp_dir.h"

namespace tarvelin {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::Response;
using Texts = std::vector<std::string>;

constexpr std::string_view kAutoDetected =
    "Auto-detected sitemap URL, switching to sitemap crawl mode.";

class SitemapRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    site_.route("GET", "/robots.txt", Response(404));
    site_.route("GET", "/a", Response::html("<html><body><p>a</p></body></html>"));
    site_.route("GET", "/b", Response::html("<html><body><p>b</p></body></html>"));
  }

  // A URL set of /a and /b at `path`.
  void serve_sitemap(const std::string& path) {
    site_.route("GET", path,
                Response(200,
                         "<urlset><url><loc>" + site_.url("/a") + "</loc></url><url><loc>" +
                             site_.url("/b") + "</loc></url></urlset>",
                         {{"Content-Type", "application/xml"}}));
  }

  CrawlConfig config_for(const std::string& path) const {
    CrawlConfig config = CrawlConfig::with_url(site_.url(path));
    config.db_path = dir_.file("crawl.db").string();
    config.rate_limit = 0;
    return config;
  }

  // The stored pages' paths, sorted.
  // The crawled pages, without the site-level AI-readiness rows the run adds.
  Texts stored_pages() {
    storage::RawDb db(dir_.file("crawl.db").string());
    Texts paths;
    for (const auto& row :
         db.rows("SELECT url FROM pages WHERE crawl_config NOT LIKE '%ai_readiness%'")) {
      paths.push_back(row[0].value_or("").substr(site_.base_url().size()));
    }
    std::sort(paths.begin(), paths.end());
    return paths;
  }

  testing::TempDir dir_;
  testing::TestHttpServer site_;
  LogLines lines_;
};

TEST_F(SitemapRunTest, StartUrlEndingInXmlIsReadAsASitemap) {
  serve_sitemap("/Sitemap.XML");
  const CrawlRunResult<std::string> result = run_crawl(config_for("/Sitemap.XML"), std::nullopt);
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(stored_pages(), (Texts{"/a", "/b"}));
  const Texts lines = lines_.lines();
  EXPECT_THAT(lines, Contains(std::string(kAutoDetected)));
  EXPECT_THAT(lines, Contains("Added 2 URLs to stack"));
  EXPECT_THAT(lines, Contains(HasSubstr("Crawl completed successfully!")));
}

TEST_F(SitemapRunTest, FlagChoosesSitemapModeWithoutDetection) {
  serve_sitemap("/feeds/pages");
  CrawlConfig config = config_for("/feeds/pages");
  config.is_sitemap = true;
  ASSERT_TRUE(run_crawl(config, std::nullopt));
  EXPECT_EQ(stored_pages(), (Texts{"/a", "/b"}));
  EXPECT_THAT(lines_.lines(), Not(Contains(std::string(kAutoDetected))));
}

TEST_F(SitemapRunTest, XmlBeforeAQueryIsAnOrdinaryStartUrl) {
  site_.route("GET", "/sitemap.xml", Response::html("<html><body><p>page</p></body></html>"));
  ASSERT_TRUE(run_crawl(config_for("/sitemap.xml?v=1"), std::nullopt));
  EXPECT_EQ(stored_pages(), (Texts{"/sitemap.xml?v=1"}));
  EXPECT_THAT(lines_.lines(), Not(Contains(std::string(kAutoDetected))));
}

TEST_F(SitemapRunTest, StartUrlWithoutHostIsTheCrawlsError) {
  CrawlConfig config = config_for("/");
  config.url = "not a url";
  config.is_sitemap = true;
  const CrawlRunResult<std::string> result = run_crawl(config, std::nullopt);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "Invalid sitemap URL provided.");
  EXPECT_THAT(lines_.lines(),
              Contains("\\x1b[91mError during crawl: Invalid sitemap URL provided.\\x1b[0m"));
}

// The browser crawl reads the sitemap once and runs the browser crawler's loop over its pages;
// robots.txt turns every page away here, so no browser is needed to see the loop at work.
TEST_F(SitemapRunTest, BrowserCrawlQueuesTheSitemapsPagesForTheBrowserLoop) {
  site_.route("GET", "/robots.txt",
              Response(200, "User-agent: *\nDisallow: /\n", {{"Content-Type", "text/plain"}}));
  serve_sitemap("/sitemap.xml");
  CrawlConfig config = config_for("/sitemap.xml");
  config.spa = true;
  // No page is fetched, so the crawl ends as one that stored none.
  const CrawlRunResult<std::string> result = run_crawl(config, std::nullopt);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message,
            "No page was stored: none of the 2 requested URLs gave a page");
  // The line before it says why the first listed URL gave none.
  EXPECT_THAT(lines_.lines(), Contains(HasSubstr("reaches none: robots.txt forbids")));
  EXPECT_EQ(site_.request_count("/sitemap.xml"), 1u);
  EXPECT_EQ(site_.request_count("/a") + site_.request_count("/b"), 0u);
  // Both pages are recorded as turned away by robots.txt.
  EXPECT_EQ(stored_pages(), (Texts{"/a", "/b"}));
}

}  // namespace
}  // namespace tarvelin
