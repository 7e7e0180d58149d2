// An https site served by name (from /etc/hosts in the process's own mount namespace) while the
// host program takes every descriptor the process has, again and again: the certificate step
// looks the page's host up once more for its own connection, and a lookup that meets the
// shortage, even one that has passed by the time the lookup has failed, runs again. Every page is
// stored with its certificate's expiry and issuer, and the crawl claims success only where that
// holds. Each crawl runs in a process of its own that sets its limit first.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "crawl_logic/crawl_run.h"
#include "quarnel/config/crawl_config.h"
#include "storage/crawl_db_fixture.h"
#include "support/descriptor_grab.h"
#include "support/http_server.h"
#include "support/log_lines.h"
#include "support/private_names.h"
#include "support/private_trust.h"
#include "support/temp_dir.h"
#include "support/test_in_child.h"
#include "support/tls_server.h"

namespace tarvelin::certificate_shortage_crawl {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The host takes every descriptor `times` times, for `hold` each, `apart` between two.
struct RepeatedGrabs {
  int times = 0;
  std::chrono::milliseconds hold{0};
  std::chrono::milliseconds apart{0};
};

struct NamedHttpsCrawl {
  const char* name;
  std::variant<RepeatedGrabs, testing::GrabBursts> host;
  int pages;
  // Past this, the crawl is taken to hang.
  long hang_guard_seconds;
  // Every answer waits this long.
  std::chrono::milliseconds answer_after = 200ms;
};

void PrintTo(const NamedHttpsCrawl& crawl, std::ostream* out) { *out << crawl.name; }

constexpr rlim_t kLimit = 256;
constexpr std::uint64_t kConcurrency = 16;
constexpr std::string_view kSiteName = "site.test";
// Said by the certificate step when its lookup failed for want of what the resolver opens.
constexpr std::string_view kTemporaryLookupFailure = "Temporary failure in name resolution";

// The child's part: names, trust, limit, the host's grabs, the crawl; the report says whether
// the crawl claimed success, how often the host had taken descriptors by its end, and what it
// logged.
void crawl_named_https_site(const NamedHttpsCrawl& crawl, const std::string& plan) {
  std::istringstream fields(plan);
  std::string url, db, folder, report, authority;
  fields >> url >> db >> folder >> report >> authority;
  ASSERT_EQ(testing::use_private_names({std::string(kSiteName)}, folder), "");
  ASSERT_EQ(testing::use_private_trust(testing::TempDir::read(authority), folder), "");
  const rlimit limit{kLimit, kLimit};
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
  std::ofstream out(report);
  std::optional<LogLines> logged(std::in_place);
  std::vector<std::unique_ptr<testing::DescriptorGrab>> grabs;
  if (const auto* repeated = std::get_if<RepeatedGrabs>(&crawl.host)) {
    for (int i = 0; i < repeated->times; ++i) {
      grabs.push_back(std::make_unique<testing::DescriptorGrab>(
          testing::GrabOnce{.start_after = 300ms + i * (repeated->hold + repeated->apart),
                            .hold_for = repeated->hold}));
    }
  } else {
    grabs.push_back(
        std::make_unique<testing::DescriptorGrab>(std::get<testing::GrabBursts>(crawl.host)));
  }
  CrawlConfig config = CrawlConfig::with_url(url);
  config.rate_limit = 0;
  config.concurrent_requests = kConcurrency;
  config.db_path = db;
  const bool succeeded = static_cast<bool>(run_crawl(config, std::nullopt));
  std::size_t taken = 0;
  for (const auto& grab : grabs) taken += grab->grabs();
  const std::vector<std::string> lines = logged->lines();
  logged.reset();
  grabs.clear();
  out << succeeded << ' ' << taken << '\n';
  for (const std::string& line : lines) out << line << '\n';
}

std::size_t occurrences(const std::string& text, std::string_view what) {
  std::size_t count = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

class CertificateShortageCrawlTest : public ::testing::TestWithParam<NamedHttpsCrawl> {};

TEST_P(CertificateShortageCrawlTest, EveryPageKeepsItsCertificateData) {
  const NamedHttpsCrawl& crawl = GetParam();
  if (const auto plan = testing::child_plan()) {
    crawl_named_https_site(crawl, *plan);
    testing::exit_child();
  }

  testing::TempDir dir;
  const testing::TestCertificateAuthority authority(
      std::vector<testing::NameAttribute>{{"CN", "Named Shortage Test CA"}});
  testing::HttpServerOptions serving;
  serving.certificate = authority.issue({.dns_names = {std::string(kSiteName)}});
  serving.close_after_each_answer = true;
  testing::TestHttpServer site(serving);
  const auto site_url = [&](const std::string& path) {
    std::string url = site.url(path);
    const std::string loopback = "127.0.0.1";
    return url.replace(url.find(loopback), loopback.size(), kSiteName);
  };
  std::vector<std::string> expected;
  std::string home = "<html><body>";
  for (int page = 0; page < crawl.pages; ++page) {
    const std::string path = "/page/" + std::to_string(page);
    home += "<a href=\"" + path + "\">page</a> ";
    site.route("GET", path,
               testing::Response::html("<html><head><title>Page " + std::to_string(page) +
                                       "</title></head><body><a href=\"/\">home</a></body></html>")
                   .after(crawl.answer_after));
    expected.push_back(site_url(path));
  }
  site.route("GET", "/",
             testing::Response::html(home + "</body></html>").after(crawl.answer_after));
  expected.push_back(site_url("/"));
  std::sort(expected.begin(), expected.end());

  const std::string db = dir.file("crawl.db").string();
  const std::string report = dir.file("report").string();
  const std::string authority_file = dir.write("ca.pem", authority.certificate().pem()).string();
  const Clock::time_point start = Clock::now();
  ASSERT_EQ(testing::run_in_child(site_url("/") + ' ' + db + ' ' + dir.path().string() + ' ' +
                                      report + ' ' + authority_file,
                                  dir.file("output")),
            0)
      << testing::TempDir::read(dir.file("output"));
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start);

  std::istringstream ended(testing::TempDir::read(report));
  bool succeeded = false;
  std::size_t taken = 0;
  ended >> succeeded >> taken;
  ASSERT_TRUE(ended);
  const std::string logged = ended.str();
  EXPECT_LT(seconds.count(), crawl.hang_guard_seconds);
  // The host took its descriptors before the crawl ended, or the row tests nothing.
  EXPECT_GE(taken, 1u);

  storage::RawDb raw(db);
  std::vector<std::string> stored;
  std::vector<std::string> without_certificate;
  for (const auto& row :
       raw.rows("SELECT p.url, json_extract(o.output_data, '$.ssl_expiration_date'), "
                "json_extract(o.output_data, '$.ssl_issuer_name') FROM pages p "
                "LEFT JOIN analyzer_outputs o "
                "ON o.page_id = p.id AND o.analyzer_name = 'complete_analysis' "
                "WHERE p.crawl_config NOT LIKE '%ai_readiness%' ORDER BY p.url")) {
    stored.push_back(row[0].value_or(""));
    if (!row[1] || !row[2]) without_certificate.push_back(row[0].value_or(""));
  }
  const std::size_t temporary_failures = occurrences(logged, kTemporaryLookupFailure);
  // A shortage that passes within the wait loses nothing: every page, each with its certificate
  // data, and the crawl says so.
  EXPECT_TRUE(succeeded) << logged;
  EXPECT_EQ(stored, expected) << logged;
  EXPECT_EQ(without_certificate, std::vector<std::string>())
      << temporary_failures << " temporary lookup failures\n"
      << logged;
  EXPECT_EQ(temporary_failures, 0u) << logged;
}

// 300 pages, each answer closing its connection (after 0.2 s unless the row says otherwise), 16
// at once, at a fixed 256. A lookup of the certificate step that failed while the host held
// every descriptor, and was judged by the room the process had after it, left a page of one
// crawl in five without its certificate data where the host grabbed in short bursts, the crawl
// claiming success.
INSTANTIATE_TEST_SUITE_P(
    NamedHttps, CertificateShortageCrawlTest,
    ::testing::Values(
        NamedHttpsCrawl{.name = "EveryDescriptorEightTimesForTwoSeconds",
                        .host = RepeatedGrabs{.times = 8, .hold = 2000ms, .apart = 3000ms},
                        .pages = 300,
                        .hang_guard_seconds = 120},
        // From once the first fetches have read the trusted certificates, a file at a time,
        // which a pause of a few milliseconds between two grabs would not hold.
        NamedHttpsCrawl{.name = "EveryDescriptorInShortBursts",
                        .host = testing::GrabBursts{.seed = 7,
                                                    .least_left_free = 0,
                                                    .most_left_free = 0,
                                                    .shortest = 5ms,
                                                    .longest = 60ms,
                                                    .start_after = 1500ms},
                        .pages = 300,
                        .hang_guard_seconds = 120},
        // A stream of short shortages from the start: every descriptor for 20 ms in every 22,
        // every answer at once. Room comes between the grabs, and the crawl keeps every page. On
        // one clock for all the waits until the line of waits emptied, which on a busy machine it
        // seldom did, the crawl stopped 30 s after its first wait line; and the trusted
        // certificates, read again from the first file after each shortage, were never read
        // whole, so that robots.txt starved.
        NamedHttpsCrawl{.name = "EveryDescriptorTwentyMsInEveryTwentyTwo",
                        .host = testing::GrabBursts{.least_left_free = 0,
                                                    .most_left_free = 0,
                                                    .shortest = 20ms,
                                                    .longest = 20ms,
                                                    .pause = 2ms},
                        .pages = 300,
                        .hang_guard_seconds = 300,
                        .answer_after = 0ms}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvelin::certificate_shortage_crawl
