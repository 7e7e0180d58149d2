/*
 * Runs queue_sitemap_urls against a loopback HTTP server and checks which URLs land on the
 * crawler's stack, which requests reached the server and what was logged. The two crawler kinds
 * keep different rules. The request kind follows nested sitemaps, passes over those that fail and
 * still returns ok once the start URL has a host, while the browser kind reads the start sitemap
 * alone and returns its failure as an error. A test sets up the server's routes, makes a crawler,
 * runs the walk and then compares. The request kind's progress is read from the host callback, the
 * browser kind's progress and the limit warnings from the log file.
 */
#include "quarnel/crawler/sitemap_walk.h"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "quarnel/crawler/factory.h"
#include "quarnel/log/log_file_setting.h"
#include "support/http_server.h"
#include "support/log_lines.h"
#include "support/temp_dir.h"

namespace tarvelin::crawler {
namespace {

using testing::Response;
using testing::TestHttpServer;
using Texts = std::vector<std::string>;

// Locations are pasted in unescaped, which lets a test list a raw control byte or a space. A
// location holding & or < would make the document malformed.
std::string urlset(const Texts& locs) {
  std::string xml =
      "<?xml version=\"1.0\"?>\n<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
  for (const auto& loc : locs) xml += "  <url><loc>" + loc + "</loc></url>\n";
  return xml + "</urlset>\n";
}

// Same shape as urlset(), but the entries are sitemap elements, so the walk takes their locations
// as further sitemaps to read. Nothing is escaped here either.
std::string sitemap_index(const Texts& locs) {
  std::string xml = "<sitemapindex>";
  for (const auto& loc : locs) xml += "<sitemap><loc>" + loc + "</loc></sitemap>";
  return xml + "</sitemapindex>";
}

// Takes the body by value so that a temporary, such as the result of urlset(), is moved on instead
// of copied.
Response answer_xml(std::string body) {
  return Response(200, std::move(body), {{"Content-Type", "application/xml"}});
}

// A loopback site with a crawler of either kind; robots.txt answers 404 unless a test serves
// one. The host callback's lines and the log file's records are kept.
class SitemapWalkTest : public ::testing::Test {
 protected:
  // Runs before the test body, so the log file is set before a crawler exists. A test that needs
  // other robots rules routes /robots.txt again in its own body.
  void SetUp() override {
    server_.route("GET", "/robots.txt", Response(404));
    ASSERT_TRUE(set_log_file_setting(log_path_));
  }
  // Replaces the setting made in SetUp. The setting lives outside the fixture, and this runs
  // before dir_ and the log file in it are destroyed.
  void TearDown() override { set_log_file_setting(""); }

  AnyCrawler make_crawler(bool spa, bool guard = false) {
    CrawlConfig config = CrawlConfig::with_url(server_.url("/sitemap.xml"));
    config.spa = spa;
    config.enable_net_guard = guard;
    config.user_agent = "SitemapTest/1.0";
    return create_crawler(config, CategoryFilter(AuditProfile::kFull));
  }

  // Copies the stack front to back, so a test compares a plain vector and keeps no hold on the
  // crawler's state.
  static Texts stack_of(const CrawlerState& state) {
    const auto stack = state.url_stack->read();
    return Texts(stack->begin(), stack->end());
  }

  // The requested paths, robots.txt left out.
  Texts requested_paths() const {
    // Keeps the server's order of requests, repeats included, so a test can check both the reading
    // order and that a sitemap was fetched once.
    Texts paths;
    for (const auto& request : server_.requests()) {
      if (request.path != "/robots.txt") paths.push_back(request.path);
    }
    return paths;
  }

  // The lines of the host callback that are not about robots.txt.
  Texts sitemap_lines() const {
    // Drops a line that mentions robots.txt anywhere in it, which leaves the walk's own lines at
    // fixed positions for the tests that index into them.
    Texts kept;
    for (const auto& line : log_.lines()) {
      if (line.find("robots.txt") == std::string::npos) kept.push_back(line);
    }
    return kept;
  }

  // The log file's records under `target`, without their time stamp and level.
  Texts records(const std::string& target) const {
    // Reads the whole log file afresh and keeps what follows the first "target: " in a line. Lines
    // without that marker are skipped, and a record that spans several lines yields the first one
    // alone.
    Texts found;
    std::istringstream in(testing::TempDir::read(log_path_));
    const std::string marker = target + ": ";
    for (std::string line; std::getline(in, line);) {
      if (const auto at = line.find(marker); at != std::string::npos) {
        found.push_back(line.substr(at + marker.size()));
      }
    }
    return found;
  }

  // The doubled backslash makes the expected text hold the four characters \x1b, not an escape
  // byte.
  std::string http_error(const std::string& status, const std::string& path) const {
    return "\\x1b[91mHTTP error " + status + " for URL: " + server_.url(path) + "\\x1b[0m";
  }

  TestHttpServer server_;
  LogLines log_;
  testing::TempDir dir_;
  // Must stay below dir_: members are initialised in the order they are declared, and this one
  // asks dir_ for a path.
  std::string log_path_ = dir_.file("crawl.log").string();
};

// Four locations are listed and three are queued. The URL already visited is left out, but the
// second listing of /a stays, so the walk does not drop repeats within one sitemap.
TEST_F(SitemapWalkTest, UrlsetQueuesPagesInDocumentOrder) {
  const std::string a = server_.url("/a"), b = server_.url("/b"), seen = server_.url("/seen");
  server_.route("GET", "/sitemap.xml", answer_xml(urlset({a, seen, b, a})));
  AnyCrawler crawler = make_crawler(false);
  auto& request = std::get<RequestCrawler>(crawler);
  // Marked as visited before the walk, because the check is made while the listed URLs are being
  // queued.
  request.state().visited_urls->write()->insert(seen);

  const auto client = queue_sitemap_urls(request, server_.url("/sitemap.xml"));
  ASSERT_TRUE(client.ok()) << client.error().message;
  EXPECT_EQ(stack_of(request.state()), (Texts{a, b, a}));
  // The stored domain includes the port, so it would not match a bare host name.
  EXPECT_EQ(*request.state().base_domain->get(), "127.0.0.1:" + std::to_string(server_.port()));
  // Built again to learn its length, since the log reports the sitemap's size in bytes.
  const std::string body = urlset({a, seen, b, a});
  EXPECT_EQ(
      sitemap_lines(),
      (Texts{"Extracting domain from URL: " + server_.url("/sitemap.xml"),
             "Extracted domain: 127.0.0.1:" + std::to_string(server_.port()), "Fetching sitemap...",
             "Fetching URL: " + server_.url("/sitemap.xml"),
             "Successfully fetched content (length: " + std::to_string(body.size()) + " bytes)",
             "Successfully fetched sitemap (length: " + std::to_string(body.size()) + " bytes)",
             "Parsing sitemap...", "Successfully parsed sitemap. Found 4 URLs",
             "Adding URLs to stack...", "Added 3 URLs to stack"}));
  // robots.txt is loaded before the sitemap is fetched.
  ASSERT_EQ(server_.requests().size(), 2u);
  EXPECT_EQ(server_.requests()[0].path, "/robots.txt");
  // The user agent set in the configuration goes out with the sitemap request too, not just with
  // page requests.
  EXPECT_EQ(server_.requests()[1].header("User-Agent"), "SitemapTest/1.0");
}

// Listed URLs are queued as the crawl requests them, in their serialised form, so a page is
// stored under the URL that was fetched; other schemes are never requested.
TEST_F(SitemapWalkTest, ListedUrlsAreQueuedSerialised) {
  // The first literal is split after \x01 because a hex escape takes in as many hex digits as
  // follow: "\x01b" would be the single byte 0x1b.
  const std::string origin = "http://127.0.0.1:" + std::to_string(server_.port());
  server_.route("GET", "/sitemap.xml",
                answer_xml(urlset({origin + "/p/a\x01"
                                            "b",
                                   "HTTP://127.0.0.1:" + std::to_string(server_.port()) + "/a b",
                                   "ftp://127.0.0.1/f", "relative/page"})));
  AnyCrawler crawler = make_crawler(false);
  auto& request = std::get<RequestCrawler>(crawler);
  const auto client = queue_sitemap_urls(request, server_.url("/sitemap.xml"));
  ASSERT_TRUE(client.ok()) << client.error().message;
  // Byte 0x01 becomes %01, the space becomes %20 and the HTTP scheme is lowered. The ftp entry is
  // dropped, while a text that is no absolute URL is queued as it stands.
  EXPECT_EQ(stack_of(request.state()),
            (Texts{origin + "/p/a%01b", origin + "/a%20b", "relative/page"}));
}

// The index lists a, b, the start sitemap and a again. Taken from the back, a.xml comes first, the
// start sitemap was already read, b.xml follows, and the remaining a.xml is a repeat. The start
// URL therefore counts as read, which keeps an index that lists itself from looping.
TEST_F(SitemapWalkTest, IndexReadsChildrenLastListedFirstAndEachOnce) {
  const std::string start = server_.url("/sitemap.xml");
  server_.route("GET", "/sitemap.xml",
                answer_xml(sitemap_index(
                    {server_.url("/a.xml"), server_.url("/b.xml"), start, server_.url("/a.xml")})));
  server_.route("GET", "/a.xml", answer_xml(urlset({server_.url("/a1"), server_.url("/a2")})));
  server_.route("GET", "/b.xml", answer_xml(urlset({server_.url("/b1")})));
  AnyCrawler crawler = make_crawler(false);
  auto& request = std::get<RequestCrawler>(crawler);

  ASSERT_TRUE(queue_sitemap_urls(request, start).ok());
  EXPECT_EQ(requested_paths(), (Texts{"/sitemap.xml", "/a.xml", "/b.xml"}));
  // Pages follow the order in which the sitemaps were read, and within one sitemap the document's
  // order.
  EXPECT_EQ(stack_of(request.state()),
            (Texts{server_.url("/a1"), server_.url("/a2"), server_.url("/b1")}));
}

// The Location given is a bare path, so it has to be resolved against the sitemap's URL before the
// second request.
TEST_F(SitemapWalkTest, RedirectedSitemapIsFollowed) {
  server_.route("GET", "/sitemap.xml", Response::redirect("/moved.xml", 301));
  server_.route("GET", "/moved.xml", answer_xml(urlset({server_.url("/p")})));
  AnyCrawler crawler = make_crawler(false);
  auto& request = std::get<RequestCrawler>(crawler);

  ASSERT_TRUE(queue_sitemap_urls(request, server_.url("/sitemap.xml")).ok());
  EXPECT_EQ(stack_of(request.state()), (Texts{server_.url("/p")}));
  const Texts lines = sitemap_lines();
  // Guards the indexing below. Positions 0 to 2 hold the two domain lines and "Fetching
  // sitemap...", so the first fetch is at 3 and the redirect's target at 4.
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[3], "Fetching URL: " + server_.url("/sitemap.xml"));
  EXPECT_EQ(lines[4], "Fetching URL: " + server_.url("/moved.xml"));
}

// The target leads back to the same route, so the chain ends by the limit alone.
TEST_F(SitemapWalkTest, EndlessRedirectsFailAfterFive) {
  server_.route("GET", "/sitemap.xml", Response::computed([](const testing::RecordedRequest&) {
                  return Response::redirect("/sitemap.xml?again", 302);
                }));
  AnyCrawler crawler = make_crawler(false);
  auto& request = std::get<RequestCrawler>(crawler);

  ASSERT_TRUE(queue_sitemap_urls(request, server_.url("/sitemap.xml")).ok());
  // One first request plus five followed redirects make six. The sixth answer is a redirect again
  // and is not followed.
  EXPECT_EQ(requested_paths().size(), 6u);
  const Texts lines = sitemap_lines();
  EXPECT_EQ(lines.back(), "Failed to fetch sitemap: too many redirects");
}

// A 404 and a malformed document each cost their own sitemap alone: the walk goes on, and the page
// of the good one is still queued.
TEST_F(SitemapWalkTest, FailedSitemapsArePassedOver) {
  const std::string start = server_.url("/sitemap.xml");
  server_.route("GET", "/sitemap.xml",
                answer_xml(sitemap_index({server_.url("/missing.xml"), server_.url("/broken.xml"),
                                          server_.url("/good.xml")})));
  server_.route("GET", "/good.xml", answer_xml(urlset({server_.url("/kept")})));
  server_.route("GET", "/broken.xml", answer_xml("<urlset><url><loc>x</loc></urlset>"));
  AnyCrawler crawler = make_crawler(false);
  auto& request = std::get<RequestCrawler>(crawler);

  ASSERT_TRUE(queue_sitemap_urls(request, start).ok());
  EXPECT_EQ(stack_of(request.state()), (Texts{server_.url("/kept")}));
  Texts failures;
  for (const auto& line : sitemap_lines()) {
    if (line.starts_with("Failed")) failures.push_back(line);
  }
  // The later listed broken.xml fails before missing.xml, as the list is read from its end. Byte
  // 27 is where the name in the last closing tag starts: the text up to </loc> takes 25 bytes,
  // then come "<" and "/".
  EXPECT_EQ(failures,
            (Texts{"Failed to parse sitemap: Start-end tags mismatch at byte 27",
                   "Failed to fetch sitemap: " + http_error("404 Not Found", "/missing.xml")}));
}

// One byte over the limit, which is 50 * 1024 * 1024 = 52428800. Spaces will do as content,
// because the size is refused before parsing.
TEST_F(SitemapWalkTest, OversizedSitemapIsNotRead) {
  server_.route("GET", "/sitemap.xml", answer_xml(std::string(kMaxSitemapBytes + 1, ' ')));
  AnyCrawler crawler = make_crawler(false);
  auto& request = std::get<RequestCrawler>(crawler);

  ASSERT_TRUE(queue_sitemap_urls(request, server_.url("/sitemap.xml")).ok());
  const Texts lines = sitemap_lines();
  // Without two lines the unsigned size() - 2 below would wrap around.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2],
            "Failed to get response text: the sitemap is larger than 52428800 bytes");
  EXPECT_EQ(lines.back(), "Failed to fetch sitemap: the sitemap is larger than 52428800 bytes");
}

// The rules forbid the whole site, yet the sitemap is fetched and /p is queued, so the walk leaves
// robots.txt out of both decisions.
TEST_F(SitemapWalkTest, RobotsDisallowDoesNotStopTheSitemap) {
  server_.route("GET", "/robots.txt", Response(200, "User-agent: *\nDisallow: /\n"));
  server_.route("GET", "/sitemap.xml", answer_xml(urlset({server_.url("/p")})));
  AnyCrawler crawler = make_crawler(false);
  auto& request = std::get<RequestCrawler>(crawler);

  ASSERT_TRUE(queue_sitemap_urls(request, server_.url("/sitemap.xml")).ok());
  EXPECT_EQ(stack_of(request.state()), (Texts{server_.url("/p")}));
}

// A file URL has no host, so the walk stops before it touches shared state: the earlier domain
// stays, and not even robots.txt is requested. The unfiltered log shows the same.
TEST_F(SitemapWalkTest, StartUrlWithoutHostFetchesNothing) {
  AnyCrawler crawler = make_crawler(false);
  auto& request = std::get<RequestCrawler>(crawler);
  request.state().base_domain->put("earlier.example");

  const auto result = queue_sitemap_urls(request, "file:///sitemap.xml");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "Invalid sitemap URL provided.");
  EXPECT_EQ(*request.state().base_domain->get(), "earlier.example");
  EXPECT_EQ(server_.request_count(), 0u);
  EXPECT_EQ(log_.lines(), (Texts{"Extracting domain from URL: file:///sitemap.xml"}));
}

// The refusal counts as a failed fetch, so the walk still returns ok. The count of zero covers
// robots.txt as well.
TEST_F(SitemapWalkTest, GuardRefusesPrivateSitemap) {
  AnyCrawler crawler = make_crawler(false, true);
  auto& request = std::get<RequestCrawler>(crawler);

  ASSERT_TRUE(queue_sitemap_urls(request, server_.url("/sitemap.xml")).ok());
  EXPECT_EQ(server_.request_count(), 0u);
  EXPECT_EQ(sitemap_lines().back(),
            "Failed to fetch sitemap: '127.0.0.1' points at a private or internal address, which "
            "the hosted connector does not crawl");
}

// The loop bound is inclusive and lists one URL more than the limit: 200001 listed, 200000 queued
// and 1 reported as left out.
TEST_F(SitemapWalkTest, UrlLimitStopsQueueing) {
  Texts locs;
  for (std::size_t i = 0; i <= kMaxSitemapUrls; ++i) locs.push_back("/p" + std::to_string(i));
  server_.route("GET", "/sitemap.xml", answer_xml(urlset(locs)));
  AnyCrawler crawler = make_crawler(false);
  auto& request = std::get<RequestCrawler>(crawler);

  ASSERT_TRUE(queue_sitemap_urls(request, server_.url("/sitemap.xml")).ok());
  EXPECT_EQ(request.state().url_stack->read()->size(), kMaxSitemapUrls);
  EXPECT_EQ(sitemap_lines().back(), "Added " + std::to_string(kMaxSitemapUrls) + " URLs to stack");
  EXPECT_EQ(records(std::string(kSitemapLogTarget)),
            (Texts{"Sitemap URL limit reached: 1 URLs listed in " + server_.url("/sitemap.xml") +
                   " were not queued (at most 200000 per crawl)"}));
}

// The start sitemap counts towards the limit too: 1 + 1005 children = 1006, and 1006 - 1000 leaves
// 6 unread, the number in the warning.
TEST_F(SitemapWalkTest, SitemapLimitStopsReading) {
  Texts children;
  for (std::size_t i = 0; i < kMaxSitemaps + 5; ++i)
    children.push_back("/s" + std::to_string(i) + ".xml");
  server_.route("GET", "/sitemap.xml", answer_xml(sitemap_index(children)));
  AnyCrawler crawler = make_crawler(false);
  auto& request = std::get<RequestCrawler>(crawler);

  ASSERT_TRUE(queue_sitemap_urls(request, server_.url("/sitemap.xml")).ok());
  // Relative child texts do not resolve to a fetchable URL: each fails, but counts as read.
  EXPECT_EQ(requested_paths(), (Texts{"/sitemap.xml"}));
  EXPECT_EQ(records(std::string(kSitemapLogTarget)),
            (Texts{"Sitemap limit reached: 6 nested sitemaps listed in " +
                   server_.url("/sitemap.xml") + " will not be read (at most 1000 per crawl)"}));
}

// The .xml entry is neither queued nor requested, so 3 URLs are found and 2 added. This kind
// writes its progress to the log file, and the host callback gets no sitemap lines.
TEST_F(SitemapWalkTest, BrowserKindReadsTheStartSitemapOnly) {
  server_.route(
      "GET", "/sitemap.xml",
      answer_xml(urlset({server_.url("/p"), server_.url("/child.xml"), server_.url("/q")})));
  AnyCrawler crawler = make_crawler(true);
  auto& browser = std::get<BrowserCrawler>(crawler);

  ASSERT_TRUE(queue_sitemap_urls(browser, server_.url("/sitemap.xml")).ok());
  EXPECT_EQ(stack_of(browser.state), (Texts{server_.url("/p"), server_.url("/q")}));
  EXPECT_EQ(requested_paths(), (Texts{"/sitemap.xml"}));
  EXPECT_TRUE(sitemap_lines().empty());
  const std::string body =
      urlset({server_.url("/p"), server_.url("/child.xml"), server_.url("/q")});
  EXPECT_EQ(
      records("tarvelin_lib::quarnel::crawler::browser_crawler"),
      (Texts{"BrowserCrawler: Attempting to extract domain from " + server_.url("/sitemap.xml"),
             "Extracted domain: 127.0.0.1:" + std::to_string(server_.port()), "Fetching sitemap...",
             "Successfully fetched sitemap. Content length: " + std::to_string(body.size()),
             "Parsing sitemap...", "Successfully parsed sitemap. Found 3 URLs",
             "Adding URLs to stack...",
             "Skipping nested sitemap in BrowserCrawler (recursion not supported): " +
                 server_.url("/child.xml"),
             "Added 2 new URLs to stack"}));
}

// One crawler goes through three failures in turn: no route, a malformed document and a URL that
// does not parse. Unlike the request kind, it returns an error for the first two as well, and the
// stack stays empty throughout.
TEST_F(SitemapWalkTest, BrowserKindFailuresEndTheWalk) {
  AnyCrawler crawler = make_crawler(true);
  auto& browser = std::get<BrowserCrawler>(crawler);
  const auto missing = queue_sitemap_urls(browser, server_.url("/sitemap.xml"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message, "HTTP error: 404 Not Found");

  // The same URL now answers with a document whose loc element is not closed, so the second walk
  // gets past the fetch and fails in the parser.
  server_.route("GET", "/sitemap.xml", answer_xml("<urlset><loc>x</urlset>"));
  const auto malformed = queue_sitemap_urls(browser, server_.url("/sitemap.xml"));
  ASSERT_FALSE(malformed.ok());
  // The returned message is the bare parser error, while the log record puts a prefix before it.
  EXPECT_EQ(records("tarvelin_lib::quarnel::crawler::browser_crawler").back(),
            "Failed to parse sitemap: " + malformed.error().message);

  const auto invalid = queue_sitemap_urls(browser, "not a url");
  ASSERT_FALSE(invalid.ok());
  EXPECT_EQ(invalid.error().message, "Invalid sitemap URL");
  EXPECT_TRUE(stack_of(browser.state).empty());
}

// The name becomes part of the test's name, so it must be unique in the list and made of letters,
// digits or underscores.
struct NestedCase {
  std::string name;
  std::string listed;
  bool nested;
};

class NestedSitemapTest : public ::testing::TestWithParam<NestedCase> {};

TEST_P(NestedSitemapTest, JudgesThePath) {
  EXPECT_EQ(is_nested_sitemap(GetParam().listed), GetParam().nested);
}

// The path alone decides, without regard to case. In S.XML?page=2 the path ends in .XML and
// counts, whereas list?f=s.xml has the path /list and does not. Relative texts are judged by the
// same ending, and s.xml.gz ends in .gz.
INSTANTIATE_TEST_SUITE_P(
    Listed, NestedSitemapTest,
    ::testing::Values(NestedCase{"XmlPath", "https://e.com/s.xml", true},
                      NestedCase{"CapitalsWithQuery", "https://e.com/S.XML?page=2", true},
                      NestedCase{"XmlOnlyInQuery", "https://e.com/list?f=s.xml", false},
                      NestedCase{"XmlInFragment", "https://e.com/page#s.xml", false},
                      NestedCase{"Gzipped", "https://e.com/s.xml.gz", false},
                      NestedCase{"Page", "https://e.com/about", false},
                      NestedCase{"RelativeXml", "sitemaps/Part1.Xml", true},
                      NestedCase{"RelativePage", "about.html", false},
                      NestedCase{"BareSuffix", ".xml", true}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tarvelin::crawler
