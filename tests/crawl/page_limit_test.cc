// A page limit fills with good pages: pages whose request fails or is slow, or that answer with
// the body of a page received before, hold their place only while they are in flight, however
// many there are, and the pages waiting behind them are crawled when a place comes back. Whole
// crawls of loopback sites, among them sites whose slow, failing and duplicate pages the server
// holds until every place is in use, so each crawl meets a full limit with pages still in
// flight; and a duplicate or failed page hands no link back to the crawl.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "crawl_site_fixture.h"

namespace tarvelin::crawler {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;
using testing::RecordedRequest;
using testing::Response;
using ::testing::UnorderedElementsAreArray;

std::string page_html(const std::string& title, const std::string& links = "") {
  return "<!DOCTYPE html><html lang=\"en\"><head><title>" + title + "</title></head><body><h1>" +
         title + "</h1><p>Text of " + title + ".</p>" + links + "</body></html>";
}

// The server's side of the crawl: good pages are answered at once and counted; the answers of
// held pages wait until the held ones and the good pages served fill the page limit, or hold
// every request slot of the crawl. From then on nothing is held.
class HeldPages {
 public:
  HeldPages(std::size_t limit, std::size_t slots) : limit_(limit), slots_(slots) {}

  Response good(const std::string& html) {
    return Response::computed([this, html](const RecordedRequest& request) {
      if (request.method == "GET") {
        std::lock_guard lock(mutex_);
        ++served_;
        changed_.notify_all();
      }
      return Response::html(html);
    });
  }

  // A page whose HEAD is answered and whose GET is held, then answered with `then`.
  Response held(Response then) {
    return Response::computed([this, then](const RecordedRequest& request) {
      if (request.method != "GET") return Response::html("");
      std::unique_lock lock(mutex_);
      ++held_;
      changed_.notify_all();
      // Bounded only so that a crawl that never fills its limit fails instead of hanging.
      changed_.wait_for(lock, std::chrono::seconds(30), [this] {
        open_ = open_ || held_ + served_ >= limit_ || held_ >= slots_;
        return open_;
      });
      --held_;
      return then;
    });
  }

 private:
  const std::size_t limit_;
  const std::size_t slots_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t held_ = 0;
  std::size_t served_ = 0;
  bool open_ = false;
};

// What a held page answers in the end: no answer, its own page late, or one small page that
// every held URL shares (as a site answers missing pages), with status 404 or 200.
enum class Held { kFails, kSlow, kSame404, kSame200 };

const std::string kSharedBody = page_html("Not found");

Response held_answer(Held held, const std::string& path) {
  switch (held) {
    case Held::kFails:
      return Response::close_connection();
    case Held::kSlow:
      return Response::html(page_html(path));
    case Held::kSame404:
      return Response::html(kSharedBody, 404);
    case Held::kSame200:
      return Response::html(kSharedBody);
  }
  return Response::close_connection();
}

// How many held pages are stored: none of those that fail, one of those sharing a 200 body
// (the first to arrive; the others are duplicates of it); any number of the slow ones, and of
// those sharing a 404 body, for an error page is never a duplicate: each is a broken link of
// its own.
std::optional<std::size_t> held_pages_stored(Held held) {
  switch (held) {
    case Held::kFails:
      return 0;
    case Held::kSame200:
      return 1;
    case Held::kSame404:
    case Held::kSlow:
      return std::nullopt;
  }
  return std::nullopt;
}

struct LimitCase {
  const char* name;
  std::uint64_t limit;
  std::uint64_t concurrency;
  Held held;
  // Paths of the site besides "/", which links to them in this order (the last is crawled
  // first); those starting "/held" are held.
  std::vector<std::string> paths;
  // The pages stored; empty: any `limit` pages of the site, with as many held ones as
  // held_pages_stored allows.
  std::vector<std::string> stored;

  friend void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }
};

std::vector<std::string> large_site(int held = 9) {
  std::vector<std::string> paths;
  for (int i = 0; i < 20; ++i) paths.push_back("/good/" + std::to_string(i));
  for (int i = 0; i < held; ++i) paths.push_back("/held/" + std::to_string(i));
  return paths;
}

const std::vector<std::string> kSmallSite = {"/a", "/b", "/held"};

class PageLimitSiteTest : public CrawlSiteTest {};

class PageLimitTest : public PageLimitSiteTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(PageLimitTest, StoresAsManyGoodPagesAsTheLimitAllows) {
  const LimitCase& c = GetParam();
  HeldPages site(c.limit, c.concurrency);
  std::string links;
  for (const std::string& path : c.paths) {
    links += "<a href=\"" + path + "\">" + path + "</a>";
    if (path.starts_with("/held")) {
      site_.route("GET", path, site.held(held_answer(c.held, path)));
    } else {
      site_.route("GET", path, site.good(page_html(path)));
    }
  }
  site_.route("GET", "/", site.good(page_html("Home", links)));
  CrawlConfig limited = config();
  limited.max_pages = c.limit;
  limited.concurrent_requests = c.concurrency;
  // Held answers must not run into the request time-out.
  request_timeout_ = std::chrono::seconds(60);
  start(limited);
  crawl({site_.url("/")});

  const std::vector<std::string> stored = stored_urls();
  ASSERT_EQ(stored.size(), c.limit);
  if (!c.stored.empty()) {
    std::vector<std::string> expected;
    for (const std::string& path : c.stored) expected.push_back(site_.url(path));
    EXPECT_THAT(stored, UnorderedElementsAreArray(expected));
  }
  if (const std::optional<std::size_t> held = held_pages_stored(c.held)) {
    const auto stored_held = std::count_if(stored.begin(), stored.end(), [](const auto& url) {
      return url.find("/held") != std::string::npos;
    });
    EXPECT_EQ(static_cast<std::size_t>(stored_held), *held) << ::testing::PrintToString(stored);
  }
  EXPECT_EQ(crawler_->state().stored_pages->load(), c.limit);
  EXPECT_EQ(crawler_->state().page_results->load(), c.limit);
  EXPECT_THAT(log_.host_lines(), Contains("Page limit reached (" + std::to_string(c.limit) +
                                          " pages). Stopping crawl."));
}

INSTANTIATE_TEST_SUITE_P(
    HeldPages, PageLimitTest,
    ::testing::Values(
        LimitCase{"Limit3Fails1", 3, 1, Held::kFails, kSmallSite, {"/", "/b", "/a"}},
        LimitCase{"Limit3Fails20", 3, 20, Held::kFails, kSmallSite, {"/", "/b", "/a"}},
        LimitCase{"Limit3Slow1", 3, 1, Held::kSlow, kSmallSite, {"/", "/held", "/b"}},
        LimitCase{"Limit3Slow20", 3, 20, Held::kSlow, kSmallSite, {"/", "/held", "/b"}},
        LimitCase{"Limit10Fails1", 10, 1, Held::kFails, large_site(), {}},
        LimitCase{"Limit10Fails20", 10, 20, Held::kFails, large_site(), {}},
        LimitCase{"Limit10Slow1", 10, 1, Held::kSlow, large_site(), {}},
        LimitCase{"Limit10Slow20", 10, 20, Held::kSlow, large_site(), {}},
        LimitCase{"Limit10Same404x1", 10, 1, Held::kSame404, large_site(20), {}},
        LimitCase{"Limit10Same404x3", 10, 3, Held::kSame404, large_site(20), {}},
        LimitCase{"Limit10Same200x1", 10, 1, Held::kSame200, large_site(20), {}},
        LimitCase{"Limit10Same200x3", 10, 3, Held::kSame200, large_site(20), {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A site whose many missing pages all answer 200 with one small page, linked after its good
// pages so that the crawl takes them first. Each repeat of that page gives its place back,
// however many there are: the limit fills with good pages, and a limit the site cannot fill
// lets the crawl run out of links instead of reporting the limit reached.
struct MissingCase {
  const char* name;
  std::uint64_t limit;
  std::size_t stored;  // the root, the one missing page stored and good pages
  bool reached;

  friend void PrintTo(const MissingCase& c, std::ostream* out) { *out << c.name; }
};

class MissingPagesTest : public PageLimitSiteTest,
                         public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingPagesTest, RepeatsOfTheMissingPageNeverUseUpTheLimit) {
  constexpr int kGood = 35;
  constexpr int kMissing = 1000;
  const MissingCase& c = GetParam();
  // Sent in one write, on a connection of its own: a framed answer goes out in two, and the
  // second often waits some 40 ms for the client's delayed acknowledgement of the first, which
  // a thousand times over would make the test slow.
  const Response missing_page = Response::raw(
      "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
      std::to_string(kSharedBody.size()) + "\r\nConnection: close\r\n\r\n" + kSharedBody);
  std::string links;
  for (int i = 0; i < kGood; ++i) {
    const std::string path = "/good/" + std::to_string(i);
    links += "<a href=\"" + path + "\">" + path + "</a>";
    site_.route("GET", path, Response::html(page_html(path)));
  }
  for (int i = 0; i < kMissing; ++i) {
    const std::string path = "/missing/" + std::to_string(i);
    links += "<a href=\"" + path + "\">" + path + "</a>";
    site_.route("HEAD", path, Response::html(""));
    site_.route("GET", path, missing_page);
  }
  site_.route("GET", "/", Response::html(page_html("Home", links)));
  CrawlConfig limited = config();
  limited.max_pages = c.limit;
  limited.concurrent_requests = 3;
  limited.disable_external_links = true;
  start(limited);
  crawl({site_.url("/")});

  const std::vector<std::string> stored = stored_urls();
  ASSERT_EQ(stored.size(), c.stored);
  EXPECT_EQ(stored.front(), site_.url("/"));
  const auto missing_stored = std::count_if(stored.begin(), stored.end(), [](const auto& url) {
    return url.find("/missing/") != std::string::npos;
  });
  EXPECT_EQ(missing_stored, 1) << ::testing::PrintToString(stored);
  EXPECT_EQ(crawler_->state().stored_pages->load(), c.stored);
  EXPECT_EQ(crawler_->state().page_results->load(), c.stored);
  // Every missing URL was requested, once.
  const std::vector<std::string> gets = requested("GET");
  EXPECT_EQ(std::count_if(gets.begin(), gets.end(),
                          [](const std::string& path) { return path.starts_with("/missing/"); }),
            kMissing);
  const std::string reached =
      "Page limit reached (" + std::to_string(c.limit) + " pages). Stopping crawl.";
  if (c.reached) {
    EXPECT_THAT(log_.host_lines(), Contains(reached));
  } else {
    EXPECT_THAT(log_.host_lines(), Not(Contains(reached)));
    EXPECT_THAT(log_.host_lines(),
                Contains("No more URLs to process and no active tasks. Finishing..."));
  }
}

INSTANTIATE_TEST_SUITE_P(ThousandMissing, MissingPagesTest,
                         ::testing::Values(MissingCase{"Limit10", 10, 10, true},
                                           MissingCase{"Limit100", 100, 1 + 1 + 35, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Only a page result hands links back to the loop: the links in the body of a duplicate, or in
// the part of a page received before its request failed, are never requested. The two pages
// below share their body; its relative link leads each to a page of its own.
TEST_F(PageLimitSiteTest, ADuplicateOrFailedPageAddsNoLink) {
  const std::string shared = page_html("Shared", "<a href=\"next\">next</a>");
  site_.route("GET", "/a/page", Response::html(shared));
  site_.route("GET", "/b/page", Response::html(shared));
  site_.route("HEAD", "/broken", Response::html(""));
  site_.route("GET", "/broken",
              Response::raw("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: "
                            "100000\r\n\r\n" +
                            page_html("Broken", "<a href=\"/after-broken\">after</a>")));
  for (const char* path : {"/a/next", "/b/next", "/after-broken"}) {
    site_.route("GET", path, Response::html(page_html(path)));
  }
  site_.route("GET", "/",
              Response::html(page_html("Home",
                                       "<a href=\"/a/page\">a</a>"
                                       "<a href=\"/b/page\">b</a>"
                                       "<a href=\"/broken\">broken</a>")));
  CrawlConfig serial = config();
  serial.concurrent_requests = 1;
  start(serial);
  crawl({site_.url("/")});

  // Links are crawled last first: /broken, then /b/page with its own link, then /a/page.
  EXPECT_THAT(requested("GET"),
              ElementsAre("/robots.txt", "/", "/broken", "/b/page", "/b/next", "/a/page"));
  EXPECT_THAT(stored_urls(),
              ElementsAre(site_.url("/"), site_.url("/b/page"), site_.url("/b/next")));
  EXPECT_EQ(crawler_->state().visited_urls->read()->size(), 5u);
}

}  // namespace
}  // namespace tarvelin::crawler
