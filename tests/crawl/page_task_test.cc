// The page task on a loopback site: external links, robots.txt, the HEAD request, a server
// that never answers, the pacing of dispatches, which repeated bodies are skipped, and which
// pages' links the crawl follows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "crawl_site_fixture.h"

namespace tarvelin::crawler {
namespace {

using std::chrono::milliseconds;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::Response;

constexpr std::string_view kConfigText =
    R"({"concurrent_requests":4,"disable_external_links":false})";

class PageTaskTest : public CrawlSiteTest {};

TEST_F(PageTaskTest, ExternalLinkGetsOneHeadAndARowWithItsStatus) {
  testing::TestHttpServer other;
  other.route("GET", "/gone", Response(404, "missing"));
  start(config());
  const std::string link = other.url("/gone");
  crawl({link});

  EXPECT_EQ(other.request_count(), 1u);
  EXPECT_EQ(other.requests().front().method, "HEAD");
  EXPECT_THAT(pages(), ElementsAre(ElementsAre(link, "404", "", "{}", std::nullopt, std::nullopt)));
  EXPECT_TRUE(outputs_of(link).empty());
  storage::RawDb db(db_path());
  EXPECT_EQ(db.scalar("SELECT crawl_config FROM pages"), kConfigText);
  EXPECT_EQ(site_.request_count(), 0u);
}

TEST_F(PageTaskTest, ExternalLinkWithoutAnswerIsTriedThreeTimesAndNotStored) {
  testing::TestHttpServer other;
  other.route("HEAD", "/down", Response::close_connection());
  start(config());
  const std::string link = other.url("/down");
  crawl({link});

  EXPECT_EQ(other.request_count("/down"), 3u);
  EXPECT_TRUE(pages().empty());
  const auto lines = log_.host_lines();
  const std::string prefix = "\\x1b[91mError analyzing page " + link +
                             ": Network request failed for " + link + " after retries: ";
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [&](const std::string& line) { return line.starts_with(prefix); }),
            1);
}

// An outbound link whose server answers HEAD with a refusal is asked once more with GET, its
// body unread, and stored with the GET's status; any other answer to HEAD stands.
struct HeadAnswer {
  int head_status;
  std::vector<std::string> methods;  // as the other site saw them
  std::string stored_status;
};

void PrintTo(const HeadAnswer& row, std::ostream* out) { *out << row.head_status; }

class ExternalHeadTest : public CrawlSiteTest, public ::testing::WithParamInterface<HeadAnswer> {};

TEST_P(ExternalHeadTest, ARefusedHeadIsAskedAgainWithGet) {
  testing::TestHttpServer other;
  other.route("HEAD", "/page", Response(GetParam().head_status));
  other.route("GET", "/page", Response::html(std::string(100000, 'x')));
  start(config());
  const std::string link = other.url("/page");
  crawl({link});

  std::vector<std::string> methods;
  for (const auto& request : other.requests()) methods.push_back(request.method);
  EXPECT_EQ(methods, GetParam().methods);
  EXPECT_THAT(pages(), ElementsAre(ElementsAre(link, GetParam().stored_status, "", "{}",
                                               std::nullopt, std::nullopt)));
}

INSTANTIATE_TEST_SUITE_P(Statuses, ExternalHeadTest,
                         ::testing::Values(HeadAnswer{400, {"HEAD", "GET"}, "200"},
                                           HeadAnswer{401, {"HEAD", "GET"}, "200"},
                                           HeadAnswer{403, {"HEAD", "GET"}, "200"},
                                           HeadAnswer{405, {"HEAD", "GET"}, "200"},
                                           HeadAnswer{501, {"HEAD", "GET"}, "200"},
                                           HeadAnswer{404, {"HEAD"}, "404"},
                                           HeadAnswer{410, {"HEAD"}, "410"},
                                           HeadAnswer{500, {"HEAD"}, "500"},
                                           HeadAnswer{301, {"HEAD"}, "301"}),
                         [](const auto& info) { return std::to_string(info.param.head_status); });

TEST_F(PageTaskTest, ARefusedHeadWhoseGetGetsNoAnswerKeepsTheHeadStatus) {
  testing::TestHttpServer other;
  other.route("HEAD", "/page", Response(405));
  other.route("GET", "/page", Response::close_connection());
  start(config());
  const std::string link = other.url("/page");
  crawl({link});

  // The client sends a request once more on a fresh connection when a reused one closes
  // unanswered; the check itself asks with GET once.
  std::vector<std::string> methods;
  for (const auto& request : other.requests()) methods.push_back(request.method);
  EXPECT_THAT(methods,
              ::testing::AnyOf(ElementsAre("HEAD", "GET"), ElementsAre("HEAD", "GET", "GET")));
  EXPECT_THAT(pages(), ElementsAre(ElementsAre(link, "405", "", "{}", std::nullopt, std::nullopt)));
}

TEST_F(PageTaskTest, ExternalLinkWithoutSessionIsCheckedButNotStored) {
  testing::TestHttpServer other;
  start(config(), /*with_session=*/false);
  crawl({other.url("/any")});
  EXPECT_EQ(other.request_count(), 1u);
  EXPECT_FALSE(crawler_->state().session.database->get());
}

TEST_F(PageTaskTest, RobotsDisallowGivesABlockedRowAndNoRequest) {
  site_.route("GET", "/robots.txt", Response(200, "User-agent: *\nDisallow: /private\n"));
  start(config());
  const std::string page = site_.url("/private/page");
  crawl({page});

  EXPECT_THAT(requested("GET"), ElementsAre("/robots.txt"));
  EXPECT_TRUE(requested("HEAD").empty());
  EXPECT_THAT(pages(), ElementsAre(ElementsAre(page, "0", "", "{}", std::nullopt, std::nullopt)));
  EXPECT_THAT(outputs_of(page), ElementsAre("warnings"));
  EXPECT_THAT(output_of(page, "warnings"), HasSubstr("crawl.blocked_by_robots_txt"));
  EXPECT_THAT(log_.host_lines(), Contains("Skipping " + page + ": disallowed by robots.txt"));
}

TEST_F(PageTaskTest, FailedHeadFailsThePageWithoutFetching) {
  site_.route("HEAD", "/page", Response::close_connection());
  start(config());
  const std::string page = site_.url("/page");
  crawl({page});

  EXPECT_TRUE(requested("HEAD").size() == 1u);
  EXPECT_THAT(requested("GET"), ElementsAre("/robots.txt"));
  EXPECT_TRUE(pages().empty());
  const std::string prefix =
      "\\x1b[91mError analyzing page " + page + ": Network request failed for " + page + ": ";
  EXPECT_THAT(log_.host_lines(), Contains(::testing::StartsWith(prefix)));
  EXPECT_EQ(crawler_->state().page_results->load(), 0u);
}

TEST_F(PageTaskTest, AServerThatNeverAnswersDoesNotHangTheLoop) {
  site_.route("HEAD", "/silent-head", Response::html("<p>late</p>").after(milliseconds(60000)));
  site_.route("HEAD", "/silent-get", Response::html("<p>head</p>"));
  site_.route("GET", "/silent-get", Response::html("<p>late</p>").after(milliseconds(60000)));
  start(config());
  crawl({site_.url("/silent-head"), site_.url("/silent-get")});

  const auto lines = log_.host_lines();
  EXPECT_THAT(lines,
              Contains(HasSubstr("Network request failed for " + site_.url("/silent-head"))));
  EXPECT_THAT(lines, Contains(HasSubstr("Content fetch failed for " + site_.url("/silent-get"))));
  EXPECT_EQ(crawler_->state().active_tasks->load(), 0u);
  EXPECT_EQ(lines.back(), "Stack processing complete. Total pages analyzed: 0");
}

TEST_F(PageTaskTest, TheGuardRefusesAPrivateAddressBeforeAnyRequest) {
  CrawlConfig guarded = config();
  guarded.enable_net_guard = true;
  guarded.ignore_robots = true;
  start(guarded);
  const std::string page = site_.url("/page");
  crawl({page});

  EXPECT_EQ(site_.request_count(), 0u);
  EXPECT_TRUE(pages().empty());
  EXPECT_THAT(log_.host_lines(),
              Contains("\\x1b[91mError analyzing page " + page +
                       ": '127.0.0.1' points at a private or internal address, which the hosted "
                       "connector does not crawl\\x1b[0m"));
}

TEST_F(PageTaskTest, DispatchesAreAtLeastTheDelayApart) {
  CrawlConfig paced = config();
  paced.rate_limit = 250;
  paced.concurrent_requests = 3;
  paced.ignore_robots = true;
  start(paced);
  const auto started = std::chrono::steady_clock::now();
  crawl({site_.url("/1"), site_.url("/2"), site_.url("/3"), site_.url("/4")});

  const auto heads = arrivals("HEAD");
  ASSERT_EQ(heads.size(), 4u);
  // Each dispatch waits the whole delay after the one before, so the i-th request cannot arrive
  // before i delays have passed. Measured from the start rather than between arrivals: a loaded
  // machine can hold back one request's arrival and so shorten the gap to the next.
  for (std::size_t i = 1; i < heads.size(); ++i) {
    EXPECT_GE(heads[i] - started, milliseconds(250 * static_cast<int>(i))) << "dispatch " << i;
  }
}

TEST_F(PageTaskTest, RobotsCrawlDelaySlowsLaterDispatchesToTheSite) {
  site_.route("GET", "/robots.txt", Response(200, "User-agent: *\nCrawl-delay: 0.5\n"));
  CrawlConfig paced = config();
  paced.concurrent_requests = 1;
  start(paced);
  const auto started = std::chrono::steady_clock::now();
  crawl({site_.url("/1"), site_.url("/2"), site_.url("/3")});

  const auto heads = arrivals("HEAD");
  ASSERT_EQ(heads.size(), 3u);
  // The first dispatch comes before the site's robots.txt is known; the later ones wait its
  // Crawl-delay instead of the zero rate limit, so the i-th cannot arrive before i delays.
  for (std::size_t i = 1; i < heads.size(); ++i) {
    EXPECT_GE(heads[i] - started, milliseconds(500 * static_cast<int>(i))) << "dispatch " << i;
  }
  EXPECT_EQ(site_.request_count("/robots.txt"), 1u);
}

// Pages of the site that answer one body, crawled one at a time in the order given: a page
// whose HTML repeats an accepted page is skipped, unless it is an error page. Error pages never
// enter the set of accepted bodies either, so a good page after them is kept.
struct RepeatedBody {
  const char* name;
  std::string body;
  std::vector<int> statuses;  // of /p0, /p1, ... in crawl order
  std::vector<int> stored;    // the indexes of the pages that keep a row
};

void PrintTo(const RepeatedBody& row, std::ostream* out) { *out << row.name; }

const std::string kSharedPage =
    "<!DOCTYPE html><html><head><title>Not Found</title></head><body><h1>Not Found</h1>"
    "<p>The requested URL was not found on this server.</p></body></html>";

class RepeatedBodyTest : public CrawlSiteTest,
                         public ::testing::WithParamInterface<RepeatedBody> {};

TEST_P(RepeatedBodyTest, ErrorPagesKeepTheirRowsAndRepeatedGoodPagesAreSkipped) {
  const RepeatedBody& row = GetParam();
  std::vector<std::string> urls;
  for (std::size_t i = 0; i < row.statuses.size(); ++i) {
    const std::string path = "/p" + std::to_string(i);
    site_.route("GET", path, Response::html(row.body, row.statuses[i]));
    urls.push_back(site_.url(path));
  }
  CrawlConfig sequential = config();
  sequential.concurrent_requests = 1;
  start(sequential);
  // The stack is crawled from its back.
  crawl(std::vector<std::string>(urls.rbegin(), urls.rend()));

  std::vector<std::vector<std::optional<std::string>>> expected;
  for (const int index : row.stored) {
    expected.push_back(
        {urls[static_cast<std::size_t>(index)], std::to_string(row.statuses[index])});
  }
  storage::RawDb db(db_path());
  EXPECT_EQ(db.rows("SELECT url, status_code FROM pages ORDER BY id"), expected);
  EXPECT_EQ(crawler_->state().page_results->load(), row.stored.size());
  EXPECT_EQ(site_.request_count(), 2 * row.statuses.size() + 1);  // HEAD, GET; robots.txt
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, RepeatedBodyTest,
    ::testing::Values(RepeatedBody{"Ok", kSharedPage, {200, 200, 200}, {0}},
                      RepeatedBody{"NotFound", kSharedPage, {404, 404, 404}, {0, 1, 2}},
                      RepeatedBody{"Gone", kSharedPage, {410, 410}, {0, 1}},
                      RepeatedBody{"ServerError", kSharedPage, {500, 500}, {0, 1}},
                      RepeatedBody{"Unavailable", kSharedPage, {503, 503}, {0, 1}},
                      RepeatedBody{"EmptyBody", "", {200, 200, 404, 404}, {0, 1, 2, 3}},
                      RepeatedBody{"ErrorPagesAmongGoodOnes",
                                   kSharedPage,
                                   {404, 200, 500, 200, 404},
                                   {0, 1, 2, 4}}),
    [](const auto& info) { return std::string(info.param.name); });

// A page of the site answering with a status and a body that links to /child (and, for a
// redirect, a Location of /target): which of the two the crawl goes on to request. An error
// page's links are its template's and never enter the crawl; a redirect's target does, and its
// body's links do not. A 3xx without a Location is no redirect: its links are a page's.
struct PageLinks {
  const char* name;
  int status;
  bool with_location;
  std::vector<std::string> requested;  // GET paths after /p
};

void PrintTo(const PageLinks& row, std::ostream* out) { *out << row.name; }

class PageLinksTest : public CrawlSiteTest, public ::testing::WithParamInterface<PageLinks> {};

TEST_P(PageLinksTest, OnlyThePagesOfTheSiteLeadTheCrawlOn) {
  const PageLinks& row = GetParam();
  Response page =
      Response::html(R"(<html><body><a href="child">child</a></body></html>)", row.status);
  if (row.with_location) page.with_header("Location", "/target");
  site_.route("GET", "/p", page);
  site_.route("GET", "/child", Response::html("<html><body>child</body></html>"));
  site_.route("GET", "/target", Response::html("<html><body>target</body></html>"));
  crawl_one_at_a_time(site_.url("/p"));

  std::vector<std::string> expected{"/robots.txt", "/p"};
  expected.insert(expected.end(), row.requested.begin(), row.requested.end());
  EXPECT_EQ(requested("GET"), expected);
  // The page keeps its row and its links in its stored analysis, whatever its status.
  EXPECT_THAT(output_of(site_.url("/p"), "complete_analysis"), HasSubstr(site_.url("/child")));
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, PageLinksTest,
    ::testing::Values(PageLinks{"Ok", 200, false, {"/child"}},
                      PageLinks{"Moved", 301, true, {"/target"}},
                      PageLinks{"Found", 302, true, {"/target"}},
                      PageLinks{"OkWithLocation", 200, true, {"/target", "/child"}},
                      PageLinks{"MultipleChoicesWithoutLocation", 300, false, {"/child"}},
                      PageLinks{"NotFound", 404, false, {}},
                      PageLinks{"NotFoundWithLocation", 404, true, {}},
                      PageLinks{"Gone", 410, false, {}}, PageLinks{"ServerError", 500, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A chain of redirects /r0, /r1, ... that ends at a page after `length` redirects: the crawl
// follows at most 20, fetching the URL reached through the 20th and not where it leads.
struct RedirectChain {
  const char* name;
  int length;
  int fetched;  // GETs of the chain's URLs
};

void PrintTo(const RedirectChain& row, std::ostream* out) { *out << row.name; }

class RedirectChainTest : public CrawlSiteTest,
                          public ::testing::WithParamInterface<RedirectChain> {};

TEST_P(RedirectChainTest, FollowsAtMostTwentyRedirects) {
  const int length = GetParam().length;
  site_.otherwise(Response::computed([length](const testing::RecordedRequest& request) {
    const int at = std::stoi(request.path.substr(2));
    if (at >= length) return Response::html("<html><body>end</body></html>");
    return Response::redirect("/r" + std::to_string(at + 1));
  }));
  site_.route("GET", "/robots.txt", Response(404));
  start(config());
  crawl({site_.url("/r0")});

  std::vector<std::string> expected{"/robots.txt"};
  for (int at = 0; at < GetParam().fetched; ++at) expected.push_back("/r" + std::to_string(at));
  EXPECT_EQ(requested("GET"), expected);
  EXPECT_EQ(pages().size(), static_cast<std::size_t>(GetParam().fetched));
}

INSTANTIATE_TEST_SUITE_P(Lengths, RedirectChainTest,
                         ::testing::Values(RedirectChain{"Nineteen", 19, 20},
                                           RedirectChain{"Twenty", 20, 21},
                                           RedirectChain{"TwentyOne", 21, 21},
                                           RedirectChain{"WithoutEnd", 1000000, 21}),
                         [](const auto& info) { return std::string(info.param.name); });

// A chain /c/0 -> /c/1 -> ... of 302s (ending at a 404 at /c/25, or without end), and a page
// that links into it: a page's link counts its redirects from 0, whether the crawl met its URL
// first through the chain or through the page. The chain is followed for 20 redirects from the
// page's link, its URLs are fetched once, and none past those 20.
struct LinkIntoChain {
  const char* name;
  bool chain_first;  // the home page's link to /c/0 is crawled before the page
  int linked;        // the page links /c/<linked>
  bool ends;         // /c/25 is a 404; else the chain goes on
  int last_fetched;  // /c/0 to /c/<last_fetched> are fetched
};

void PrintTo(const LinkIntoChain& row, std::ostream* out) { *out << row.name; }

class LinkIntoChainTest : public CrawlSiteTest,
                          public ::testing::WithParamInterface<LinkIntoChain> {};

TEST_P(LinkIntoChainTest, APagesLinkCountsItsRedirectsFromZero) {
  const LinkIntoChain& row = GetParam();
  const std::string page_link = R"(<a href="/p.html">p</a>)";
  const std::string chain_link = R"(<a href="/c/0">c</a>)";
  // The last link of a page is crawled first.
  site_.route("GET", "/",
              Response::html("<html><body>" +
                             (row.chain_first ? page_link + chain_link : chain_link + page_link) +
                             "</body></html>"));
  site_.route("GET", "/p.html",
              Response::html(R"(<html><body><a href="/c/)" + std::to_string(row.linked) +
                             R"(">into</a></body></html>)"));
  site_.otherwise(Response::computed([ends = row.ends](const testing::RecordedRequest& request) {
    const int at = std::stoi(request.path.substr(3));
    if (ends && at == 25) return Response(404, "missing");
    return Response::redirect("/c/" + std::to_string(at + 1));
  }));
  site_.route("GET", "/robots.txt", Response(404));
  crawl_one_at_a_time(site_.url("/"));

  std::vector<std::string> expected{site_.url("/"), site_.url("/p.html")};
  for (int at = 0; at <= row.last_fetched; ++at) {
    expected.push_back(site_.url("/c/" + std::to_string(at)));
  }
  std::vector<std::string> stored = stored_urls();
  std::sort(stored.begin(), stored.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(stored, expected);
  const std::vector<std::string> gets = requested("GET");
  EXPECT_EQ(gets.size(), expected.size() + 1);  // robots.txt besides
}

INSTANTIATE_TEST_SUITE_P(
    Orders, LinkIntoChainTest,
    ::testing::Values(LinkIntoChain{"TwentiethChainFirst", true, 20, true, 25},
                      LinkIntoChain{"TwentiethPageFirst", false, 20, true, 25},
                      LinkIntoChain{"SixthOfEndlessChainFirst", true, 5, false, 25},
                      LinkIntoChain{"SixthOfEndlessPageFirst", false, 5, false, 25}),
    [](const auto& info) { return std::string(info.param.name); });

// A server that answers every missing URL with a redirect to a longer one, relative, whose body
// links yet another: the crawl ends with the start page and the 21 rows of the chain.
TEST_F(PageTaskTest, ASiteThatRedirectsEveryMissingUrlToALongerOneEnds) {
  site_.route("GET", "/", Response::html(R"(<html><body><a href="/gone">gone</a></body></html>)"));
  site_.otherwise(Response::computed([](const testing::RecordedRequest&) {
    Response answer(302, R"(<html><body><a href="also/">also</a></body></html>)");
    answer.with_header("Location", "more/").with_header("Content-Type", "text/html");
    return answer;
  }));
  crawl_one_at_a_time(site_.url("/"));

  std::vector<std::string> expected{site_.url("/"), site_.url("/gone")};
  std::string path = "/";
  for (int redirect = 1; redirect <= 20; ++redirect) {
    path += "more/";
    expected.push_back(site_.url(path));
  }
  EXPECT_EQ(stored_urls(), expected);
}

// A redirect's target is crawled without its fragment, as a link's is: a page linked both ways
// is fetched and stored once.
TEST_F(PageTaskTest, ARedirectTargetIsCrawledWithoutItsFragment) {
  site_.route("GET", "/",
              Response::html(R"(<html><body><a href="/old">old</a><a href="/new#top">new</a>)"
                             R"(</body></html>)"));
  site_.route("GET", "/old", Response::redirect("/new#part"));
  site_.route("GET", "/new", Response::html("<html><body>new</body></html>"));
  crawl_one_at_a_time(site_.url("/"));

  EXPECT_THAT(stored_urls(), ::testing::UnorderedElementsAre(site_.url("/"), site_.url("/old"),
                                                             site_.url("/new")));
  const std::vector<std::string> gets = requested("GET");
  EXPECT_EQ(std::count(gets.begin(), gets.end(), "/new"), 1);
}

}  // namespace
}  // namespace tarvelin::crawler
