// Whole crawls of a loopback site through `crawl`: what lands in the crawl database, what the
// site's server was asked for, and the run's log lines in order.
#include <algorithm>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "crawl_e2e/crawl_fixture.h"

namespace tarvelin::e2e {
namespace {

// The pages the crawl fetched, without the site-level AI-readiness rows.
constexpr const char* kCrawledPages =
    "SELECT count(*) FROM pages WHERE crawl_config NOT LIKE '%ai_readiness%'";

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::UnorderedElementsAre;

class CrawlSiteTest : public CrawlTest {
 protected:
  // Home links to two pages of the site, one external page and a mail address; /about answers
  // with a header of its own, /gone with 404.
  void serve_site() {
    site_.route("GET", "/robots.txt", testing::Response(200, "User-agent: *\nAllow: /\n"));
    site_.route(
        "GET", "/",
        testing::Response::html("<html><head><title>Home</title></head><body><h1>Home</h1>"
                                "<p>Welcome to the loopback site.</p>"
                                "<a href=\"/about\">About us</a> <a href=\"/gone\">Old page</a> "
                                "<a href=\"" +
                                external_.url("/elsewhere") +
                                "\">Elsewhere</a> <a href=\"mailto:team@example.com\">Mail</a>"
                                "</body></html>"));
    site_.route("GET", "/about",
                testing::Response::html("<html><head><title>About</title></head><body>"
                                        "<p>About this site.</p><a href=\"/\"></a></body></html>")
                    .with_header("X-Served-By", "loopback"));
    site_.route(
        "GET", "/gone",
        testing::Response::html("<html><body><p>Not here any more.</p></body></html>", 404));
    external_.route("GET", "/elsewhere", testing::Response::html("<html><body>x</body></html>"));
  }

  testing::TestHttpServer external_;
};

TEST_F(CrawlSiteTest, PagesAndExternalLinksAreStoredWithTheirResponses) {
  serve_site();
  ConfigPtr config = config_for(site_.url("/"));
  const std::vector<std::string> lines = crawl_lines(config);
  storage::RawDb database = db();

  const std::string session = database.scalar("SELECT crawl_session_id FROM crawl_metadata");
  auto pages = database.rows(
      "SELECT url, status_code, html_content = '', crawl_session_id, app_version, crawl_config "
      "FROM pages WHERE status_code != 0 ORDER BY url");
  // The site-level AI-readiness audit adds the row of the missing llms.txt.
  EXPECT_EQ(database.scalar("SELECT url FROM pages WHERE crawl_config = '{\"ai_readiness\":true}'"),
            site_.url("/llms.txt"));
  std::map<std::string, std::vector<std::optional<std::string>>> by_url;
  for (const auto& row : pages) by_url[row[0].value_or("")] = row;
  ASSERT_EQ(by_url.size(), 4u) << ::testing::PrintToString(pages);
  EXPECT_EQ(by_url[site_.url("/")][1], "200");
  EXPECT_EQ(by_url[site_.url("/about")][1], "200");
  EXPECT_EQ(by_url[site_.url("/gone")][1], "404");
  EXPECT_EQ(by_url[external_.url("/elsewhere")][1], "200");
  EXPECT_EQ(by_url[external_.url("/elsewhere")][2], "1");  // no content kept for a link
  EXPECT_EQ(by_url[site_.url("/")][2], "0");
  for (const auto& [url, row] : by_url) {
    EXPECT_EQ(row[3], session) << url;
    EXPECT_EQ(row[4], "26.11.18") << url;
    EXPECT_EQ(row[5], R"({"concurrent_requests":20,"disable_external_links":false})") << url;
  }
  EXPECT_EQ(database.scalar("SELECT total_pages FROM crawl_metadata"), "3");

  // Response headers as the site sent them, names in lower case.
  EXPECT_EQ(database.scalar("SELECT json_extract(response_headers, '$.x-served-by') FROM pages "
                            "WHERE url = '" +
                            site_.url("/about") + "'"),
            "loopback");

  // Every page of the site has its analysis; the external link has none.
  auto outputs = database.rows(
      "SELECT p.url, json_extract(o.output_data, '$.url'), "
      "json_extract(o.output_data, '$.ttfb_millis') IS NOT NULL, "
      "json_extract(o.output_data, '$.total_load_time_millis') IS NOT NULL, "
      "json_extract(o.output_data, '$.title') "
      "FROM analyzer_outputs o JOIN pages p ON p.id = o.page_id "
      "WHERE o.analyzer_name = 'complete_analysis' ORDER BY p.url");
  ASSERT_EQ(outputs.size(), 3u);
  for (const auto& row : outputs) {
    EXPECT_EQ(row[1], row[0]);
    EXPECT_EQ(row[2], "1") << *row[0];
    EXPECT_EQ(row[3], "1") << *row[0];
  }
  EXPECT_EQ(database.scalar("SELECT json_extract(o.output_data, '$.title') FROM analyzer_outputs "
                            "o JOIN pages p ON p.id = o.page_id WHERE p.url = '" +
                            site_.url("/") + "' AND o.analyzer_name = 'complete_analysis'"),
            "Home");
  // The empty link on /about is one of its stored issues, with every member of an issue.
  auto issues = database.rows(
      "SELECT json_extract(w.value, '$.key'), json_type(w.value, '$.message'), "
      "json_type(w.value, '$.severity') "
      "FROM analyzer_outputs o JOIN pages p ON p.id = o.page_id, json_each(o.output_data) w "
      "WHERE o.analyzer_name = 'warnings' AND p.url = '" +
      site_.url("/about") + "'");
  EXPECT_THAT(issues, Contains(ElementsAre("link.empty_anchor", "text", "text")));
  EXPECT_EQ(database.scalar("SELECT count(*) FROM analyzer_outputs o JOIN pages p ON "
                            "p.id = o.page_id WHERE p.url = '" +
                            external_.url("/elsewhere") + "'"),
            "0");
  EXPECT_THAT(lines, Not(Contains(HasSubstr("CRAWL ERROR"))));
}

// Under the default full profile every page carries its accessibility section and the
// security and internationalisation issues; a site served over http has no certificate fields.
TEST_F(CrawlSiteTest, TechnicalSectionsAreStoredWithEachPage) {
  serve_site();
  site_.route("GET", "/form",
              testing::Response::html("<html lang=\"en-us\"><head><meta charset=\"utf-8\">"
                                      "</head><body><h1>Order</h1><h3>Card</h3>"
                                      "<form method=\"post\"><input name=\"card_number\">"
                                      "</form></body></html>"));
  site_.route("GET", "/",
              testing::Response::html("<html><body><a href=\"/form\">Order</a></body></html>"));
  ConfigPtr config = config_for(site_.url("/"));
  crawl_lines(config);
  storage::RawDb database = db();

  const auto section = [&](const std::string& path, const std::string& json_path,
                           const std::string& function = "json_extract") {
    return database.scalar(
        "SELECT " + function + "(o.output_data, '" + json_path +
        "') FROM analyzer_outputs o JOIN pages p ON p.id = o.page_id WHERE p.url = '" +
        site_.url(path) + "' AND o.analyzer_name = 'complete_analysis'");
  };
  const auto warning_keys = [&](const std::string& path) {
    std::vector<std::string> keys;
    for (const auto& row : database.rows(
             "SELECT json_extract(w.value, '$.key') FROM analyzer_outputs o JOIN pages p ON "
             "p.id = o.page_id, json_each(o.output_data) w WHERE o.analyzer_name = 'warnings' "
             "AND p.url = '" +
             site_.url(path) + "'")) {
      keys.push_back(row[0].value_or(""));
    }
    return keys;
  };

  // The home page lacks only its language; the form page skips a heading level and its
  // input has no label.
  EXPECT_EQ(section("/", "$.accessibility_analysis.score"), "95.0");
  EXPECT_EQ(section("/form", "$.accessibility_analysis.score"), "90.0");
  EXPECT_EQ(section("/form", "$.accessibility_analysis.violations[0].key"),
            "acc.missing_form_label");
  EXPECT_EQ(section("/form", "$.ssl_expiration_date", "json_type"), "null");
  EXPECT_EQ(section("/form", "$.ssl_issuer_name", "json_type"), "null");
  const std::vector<std::string> keys = warning_keys("/form");
  for (const char* key :
       {"acc.heading_hierarchy", "acc.missing_form_label", "security.form_missing_csrf",
        "security.sensitive_field_autocomplete", "security.credit_card_pattern",
        "security.form_insecure_http", "i18n.invalid_lang_code"}) {
    EXPECT_THAT(keys, Contains(key));
  }
  EXPECT_THAT(warning_keys("/"), Contains("i18n.missing_lang"));
}

TEST_F(CrawlSiteTest, ScriptStructuredDataAndCssSectionsAreStored) {
  site_.route("GET", "/robots.txt", testing::Response(200, "User-agent: *\nAllow: /\n"));
  site_.route("GET", "/",
              testing::Response::html(
                  "<html><head><title>Shop</title><script src=\"/app.js\" async></script>"
                  "<script type=\"application/ld+json\">{\"@type\": \"Product\", "
                  "\"name\": \"Spade\"}</script><style>h1 { color: #123456 }</style>"
                  "</head><body><h1>Shop</h1><div itemscope "
                  "itemtype=\"https://schema.org/Person\"></div></body></html>"));
  ConfigPtr config = config_for(site_.url("/"));
  crawl_lines(config);
  storage::RawDb database = db();
  const auto section = [&](const std::string& path) {
    return database.scalar(
        "SELECT json_extract(o.output_data, '" + path +
        "') FROM analyzer_outputs o WHERE o.analyzer_name = 'complete_analysis'");
  };
  EXPECT_EQ(section("$.javascript_analysis.scripts[0].url"), "/app.js");
  EXPECT_EQ(section("$.javascript_analysis.scripts[0].is_async"), "1");
  EXPECT_EQ(section("$.structured_data_analysis.json_ld_items[0].schema_type"), "Product");
  EXPECT_EQ(section("$.structured_data_analysis.json_ld_items[0].properties.name"), "Spade");
  EXPECT_EQ(section("$.structured_data_analysis.microdata_items[0].issues[0].key"),
            "structured_data.missing_required_property");
  EXPECT_EQ(section("$.css_analysis.unique_colors[0]"), "#123456");
  EXPECT_EQ(section("$.css_analysis.stylesheets[0].size"), "21");
}

TEST_F(CrawlSiteTest, SiteIsAskedForRobotsFirstAndExternalPagesOnlyForTheirHeads) {
  serve_site();
  ConfigPtr config = config_for(site_.url("/"));
  crawl_config_set_user_agent(config.get(), "e2e-agent/2.0");
  crawl(config.get());

  const std::vector<testing::RecordedRequest> requests = site_.requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].path, "/robots.txt");
  // Once for the crawl's rules, once more by the AI-readiness audit after the pages.
  EXPECT_EQ(site_.request_count("/robots.txt"), 2u);
  std::vector<std::string> fetched;
  for (const testing::RecordedRequest& request : requests) {
    EXPECT_EQ(request.header("User-Agent"), "e2e-agent/2.0") << request.path;
    if (request.method == "GET") fetched.push_back(request.path);
  }
  EXPECT_THAT(fetched, UnorderedElementsAre("/robots.txt", "/", "/about", "/gone", "/robots.txt",
                                            "/llms.txt"));
  // The external page is checked, never fetched as a page of the site.
  EXPECT_GE(external_.request_count(), 1u);
  for (const testing::RecordedRequest& request : external_.requests()) {
    EXPECT_EQ(request.method + " " + request.path, "HEAD /elsewhere");
  }
}

TEST_F(CrawlSiteTest, RunLogsItsStepsInOrder) {
  serve_site();
  ConfigPtr config = config_for(site_.url("/"));
  const std::vector<std::string> lines = crawl_lines(config);
  const std::string session = db().scalar("SELECT crawl_session_id FROM crawl_metadata");
  const std::vector<std::string> run_lines = {
      "No effective page limit set",
      "About to create crawler (type: database_storage)",
      "Crawler created successfully",
      "Starting crawl of " + site_.url("/") + "...",
      "Database initialized (session: " + session + ", path: " + db_path() + ")",
      "Fetching URL: " + site_.url("/"),
      "Extracted domain: 127.0.0.1:" + std::to_string(site_.port()),
      "Writing the crawl's changes from the database journal into the database file (session: " +
          session + ")...",
      "No CrUX API key, so field performance data was skipped. Set --crux-api-key or "
      "CRUX_API_KEY to report what real users measured.",
      "Database finalized (session: " + session + ", pages: 3)",
      green("Crawl completed successfully!") + " Crawl ID: " + session,
      "Crawl data saved to: " + db_path(),
  };
  std::vector<std::string> seen;
  for (const std::string& line : lines) {
    if (std::find(run_lines.begin(), run_lines.end(), line) != run_lines.end()) {
      seen.push_back(line);
    }
  }
  EXPECT_EQ(seen, run_lines);
  EXPECT_EQ(lines.back(), run_lines.back());
}

TEST_F(CrawlSiteTest, PageLimitOfZeroFetchesNoPage) {
  serve_site();
  ConfigPtr config = config_for(site_.url("/"));
  const uint64_t zero = 0;
  crawl_config_set_max_pages(config.get(), &zero);
  const std::vector<std::string> lines = crawl_lines(config);

  std::vector<std::string> paths;
  for (const testing::RecordedRequest& request : site_.requests()) paths.push_back(request.path);
  // The AI-readiness audit still reads the two site files after the (empty) crawl.
  EXPECT_THAT(paths, ElementsAre("/robots.txt", "/robots.txt", "/llms.txt"));
  EXPECT_EQ(external_.request_count(), 0u);
  EXPECT_EQ(db().scalar("SELECT count(*) FROM pages WHERE status_code != 0"), "0");
  EXPECT_EQ(db().scalar("SELECT total_pages FROM crawl_metadata"), "0");
  EXPECT_THAT(lines, Contains("Effective page limit due to user setting: 0"));
  // Nothing of the site is stored: the crawl ends with its reason, not with success.
  EXPECT_THAT(lines, Contains("CRAWL ERROR: No page was stored: the page limit is 0"));
  EXPECT_THAT(lines, Not(Contains(HasSubstr("Crawl completed successfully!"))));
}

// A sitemap listing many URLs of one page after a few good pages (so the crawl takes them
// first): the repeats of the page never take a place under the page limit, however many there
// are. Each listed URL is requested once, the page is stored once, and the limit is reported
// reached only when the good pages fill it.
struct DuplicateCase {
  const char* name;
  uint64_t limit;
  uint64_t concurrency;
  bool reached;  // one repeated page and the good ones fill the limit

  friend void PrintTo(const DuplicateCase& c, std::ostream* out) { *out << c.name; }
};

class DuplicatePagesTest : public CrawlSiteTest,
                           public ::testing::WithParamInterface<DuplicateCase> {};

TEST_P(DuplicatePagesTest, RepeatsOfOnePageTakeNoPlaceUnderTheLimit) {
  constexpr int kGood = 4;
  constexpr int kListed = 300;
  const DuplicateCase& c = GetParam();
  std::string sitemap = "<?xml version=\"1.0\"?><urlset>";
  for (int i = 0; i < kGood; ++i) {
    const std::string path = "/good/" + std::to_string(i);
    sitemap += "<url><loc>" + site_.url(path) + "</loc></url>";
    site_.route("GET", path,
                testing::Response::html("<html><head><title>Good " + std::to_string(i) +
                                        "</title></head><body><p>Text.</p></body></html>"));
  }
  // The one page is sent in one write, on a connection of its own: a framed answer goes out in
  // two, and the second often waits some 40 ms for the client's delayed acknowledgement.
  const std::string same =
      "<html><head><title>Same</title></head><body><p>One page.</p></body></html>";
  const testing::Response same_page =
      testing::Response::raw("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                             std::to_string(same.size()) + "\r\nConnection: close\r\n\r\n" + same);
  for (int i = 0; i < kListed; ++i) {
    const std::string path = "/p/" + std::to_string(i);
    sitemap += "<url><loc>" + site_.url(path) + "</loc></url>";
    site_.route("HEAD", path, testing::Response::html(""));
    site_.route("GET", path, same_page);
  }
  site_.route("GET", "/sitemap.xml", testing::Response(200, sitemap + "</urlset>"));
  ConfigPtr config = config_for(site_.url("/sitemap.xml"));
  crawl_config_set_concurrent_requests(config.get(), c.concurrency);
  crawl_config_set_max_pages(config.get(), &c.limit);
  const std::vector<std::string> lines = crawl_lines(config);

  std::map<std::string, std::size_t> repeated;  // "GET" and "HEAD" requests of the one page
  for (const testing::RecordedRequest& request : site_.requests()) {
    if (request.path.starts_with("/p/")) ++repeated[request.method];
  }
  EXPECT_EQ(repeated["GET"], std::size_t{kListed});
  EXPECT_EQ(repeated["HEAD"], std::size_t{kListed});
  EXPECT_EQ(db().scalar(kCrawledPages), std::to_string(1 + kGood));
  EXPECT_EQ(db().scalar("SELECT count(*) FROM pages WHERE url LIKE '%/p/%'"), "1");
  EXPECT_EQ(db().scalar("SELECT total_pages FROM crawl_metadata"), std::to_string(1 + kGood));
  const auto reached = HasSubstr("Page limit reached (" + std::to_string(c.limit) + " pages)");
  if (c.reached) {
    EXPECT_THAT(lines, Contains(reached));
  } else {
    EXPECT_THAT(lines, Not(Contains(reached)));
  }
}

INSTANTIATE_TEST_SUITE_P(OnePageManyUrls, DuplicatePagesTest,
                         ::testing::Values(DuplicateCase{"Limit5", 5, 20, true},
                                           DuplicateCase{"Limit5Serial", 5, 1, true},
                                           DuplicateCase{"Limit30", 30, 20, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The pages of the tasks still running when the page limit is reached are stored, and the
// session counts every page stored under it.
TEST_F(CrawlSiteTest, TheSessionCountsThePagesStoredUnderIt) {
  std::string links;
  for (int i = 0; i < 40; ++i) {
    const std::string path = "/p/" + std::to_string(i);
    links += "<a href=\"" + path + "\">Page " + std::to_string(i) + "</a>";
    site_.route("GET", path,
                testing::Response::html("<html><head><title>Page " + std::to_string(i) +
                                        "</title></head><body><p>Text.</p></body></html>")
                    .after(std::chrono::milliseconds(20)));
  }
  site_.route("GET", "/", testing::Response::html("<html><body>" + links + "</body></html>"));
  ConfigPtr config = config_for(site_.url("/"));
  crawl_config_set_concurrent_requests(config.get(), 20);
  const uint64_t limit = 5;
  crawl_config_set_max_pages(config.get(), &limit);
  crawl(config.get());

  const long long crawled = std::stoll(db().scalar(kCrawledPages));
  EXPECT_LE(crawled, 5);
  EXPECT_GE(crawled, 1);
  EXPECT_EQ(db().scalar("SELECT total_pages FROM crawl_metadata"), std::to_string(crawled));
}

// The loop's own rules are tested with the loop; one check that they reach the host: robots.txt
// keeps a disallowed page from being fetched.
TEST_F(CrawlSiteTest, RobotsDisallowKeepsAPageUnfetched) {
  serve_site();
  site_.route("GET", "/robots.txt", testing::Response(200, "User-agent: *\nDisallow: /gone\n"));
  ConfigPtr config = config_for(site_.url("/"));
  crawl(config.get());
  EXPECT_EQ(site_.request_count("/gone"), 0u);
  EXPECT_EQ(db().scalar("SELECT count(*) FROM pages WHERE url = '" + site_.url("/gone") + "'"),
            "1");  // the blocked page's own row
}

// Servers answer every missing URL with one error page: each broken link keeps its row, and the
// broken-links export and the count of pages with errors list every one.
TEST_F(CrawlSiteTest, MissingPagesThatShareOneErrorPageAreEachStoredAndReported) {
  constexpr int kMissing = 5;
  const std::string not_found =
      "<html><head><title>404 Not Found</title></head><body><center><h1>404 Not Found</h1>"
      "</center><hr><center>nginx</center></body></html>";
  std::string links;
  for (int i = 1; i <= kMissing; ++i) {
    links += "<a href=\"/missing" + std::to_string(i) + "\">Missing " + std::to_string(i) + "</a> ";
  }
  site_.route("GET", "/robots.txt", testing::Response(200, "User-agent: *\nAllow: /\n"));
  site_.route("GET", "/",
              testing::Response::html("<html><head><title>Home</title></head><body>" + links +
                                      "</body></html>"));
  for (int i = 1; i <= kMissing; ++i) {
    site_.route("GET", "/missing" + std::to_string(i), testing::Response::html(not_found, 404));
  }
  ConfigPtr config = config_for(site_.url("/"));
  const std::vector<std::string> lines = crawl_lines(config);
  EXPECT_THAT(lines, Contains(HasSubstr("Crawl completed successfully!")));

  std::vector<std::vector<std::optional<std::string>>> missing;
  for (int i = 1; i <= kMissing; ++i) {
    missing.push_back({site_.url("/missing" + std::to_string(i)), "404"});
  }
  EXPECT_THAT(db().rows("SELECT url, status_code FROM pages WHERE url LIKE '%/missing%'"),
              ::testing::UnorderedElementsAreArray(missing));

  const std::string csv = dir_.file("broken.csv").string();
  ASSERT_TRUE(export_to_broken_links(db_path().c_str(), csv.c_str()));
  std::vector<std::string> listed;
  std::istringstream rows(testing::TempDir::read(csv));
  for (std::string row; std::getline(rows, row);) {
    if (row.find("/missing") != std::string::npos) listed.push_back(row);
  }
  EXPECT_EQ(listed.size(), std::size_t{kMissing}) << testing::TempDir::read(csv);
  for (int i = 1; i <= kMissing; ++i) {
    EXPECT_THAT(listed, Contains(HasSubstr(site_.url("/missing" + std::to_string(i)) + ",Missing " +
                                           std::to_string(i) + ",404")));
  }

  const std::string session = db().scalar("SELECT crawl_session_id FROM crawl_metadata");
  char* answer =
      query_crawl_metrics_nl_ffi(db_path().c_str(), session.c_str(), "how many pages have errors?");
  ASSERT_NE(answer, nullptr);
  const nlohmann::json parsed = nlohmann::json::parse(answer, nullptr, false);
  free_string(answer);
  EXPECT_EQ(parsed["value"], kMissing) << parsed.dump();
}

// The broken-links export lists every link whose target the crawl fetched and found broken: one
// written with a fragment (the crawler fetches the page without it), and one behind redirects
// that end at an error; a redirect that ends well is no broken link.
TEST_F(CrawlSiteTest, BrokenLinksWithAFragmentOrBehindARedirectAreReported) {
  site_.route("GET", "/robots.txt", testing::Response(200, "User-agent: *\nAllow: /\n"));
  site_.route("GET", "/",
              testing::Response::html(
                  "<html><head><title>Home</title></head><body>"
                  R"(<a href="/gone#part">Part</a> <a href="/old">Old</a> )"
                  R"(<a href="/one">One</a> <a href="/moved">Moved</a></body></html>)"));
  site_.route("GET", "/old", testing::Response::redirect("/errors/notfound.html", 302));
  site_.route("GET", "/errors/notfound.html",
              testing::Response::html("<html><body>Not found</body></html>", 404));
  site_.route("GET", "/one", testing::Response::redirect("/two", 301));
  site_.route("GET", "/two", testing::Response::redirect("/three", 307));
  site_.route("GET", "/three", testing::Response::html("<html><body>Gone</body></html>", 410));
  site_.route("GET", "/moved", testing::Response::redirect("/fine", 301));
  site_.route("GET", "/fine", testing::Response::html("<html><body>Fine</body></html>"));
  ConfigPtr config = config_for(site_.url("/"));
  EXPECT_THAT(crawl_lines(config), Contains(HasSubstr("Crawl completed successfully!")));

  const std::string csv = dir_.file("broken.csv").string();
  ASSERT_TRUE(export_to_broken_links(db_path().c_str(), csv.c_str()));
  std::vector<std::string> rows;
  std::istringstream lines(testing::TempDir::read(csv));
  for (std::string row; std::getline(lines, row);) rows.push_back(row);
  const std::string home = site_.url("/");
  EXPECT_THAT(rows, UnorderedElementsAre(
                        "Page URL,Broken Link URL,Anchor Text,Status Code,Issue",
                        home + "," + site_.url("/gone#part") + ",Part,404,HTTP Error 404",
                        home + "," + site_.url("/old") + ",Old,404,HTTP Error 404 after a " +
                            "redirect to " + site_.url("/errors/notfound.html"),
                        home + "," + site_.url("/one") + ",One,410,HTTP Error 410 after 2 " +
                            "redirects to " + site_.url("/three")));
}

}  // namespace
}  // namespace tarvelin::e2e
