// An http site served by name (from /etc/hosts in the process's own mount namespace, where no
// name server answers) whose home page links 40 pages, each on a host name of its own under the
// site's, with a robots.txt of its own to fetch, while the host program takes every descriptor the
// process has for a few milliseconds, a few milliseconds apart, from before the crawl begins.
// Each shortage passes within milliseconds, often inside a name lookup alone, which then says it
// failed for want of a descriptor: the lookup waits in line and runs again, as a socket does.
// Every page is stored, no lookup is said as a name that does not resolve (nor robots.txt taken
// then as allowing everything), and the crawl says it succeeded. Each crawl runs in a process of
// its own that sets its limit first. Behind a proxy that no_proxy bypasses for the site's names,
// the client looks those names up itself, as without a proxy.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "crawl_logic/crawl_run.h"
#include "quarnel/config/crawl_config.h"
#include "storage/crawl_db_fixture.h"
#include "support/descriptor_grab.h"
#include "support/http_server.h"
#include "support/log_lines.h"
#include "support/private_names.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"
#include "support/test_in_child.h"

namespace tarvelin::lookup_shortage_crawl {
namespace {

using namespace std::chrono_literals;

constexpr rlim_t kLimit = 256;
constexpr int kLinkedHosts = 40;
constexpr std::string_view kSiteName = "site.test";
// Past this, the crawl is taken to hang.
constexpr auto kHangGuard = 90s;

// How no_proxy names the site's hosts: by the site's domain, or each by its name.
enum class Bypass { kDomain, kEveryName };

struct ShortBursts {
  const char* name;
  std::uint64_t concurrency;
  std::uint32_t seed;
  // Set: the crawl runs behind a proxy that never answers, with a no_proxy that names every
  // host of the site.
  std::optional<Bypass> bypass = std::nullopt;
};

// A loopback port no server listens on: a connection through the proxy fails.
constexpr std::string_view kDeadProxy = "http://127.0.0.1:9";

void PrintTo(const ShortBursts& crawl, std::ostream* out) { *out << crawl.name; }

std::string linked_host(int index) {
  return "page" + std::to_string(index) + "." + std::string(kSiteName);
}

// `url` with its host 127.0.0.1 replaced by `name`.
std::string by_name(std::string url, std::string_view name) {
  const std::string_view loopback = "127.0.0.1";
  return url.replace(url.find(loopback), loopback.size(), name);
}

// The child's part: names, limit, the host's bursts, the crawl; the report says whether the crawl
// claimed success, how often the host had taken descriptors by its end, and what it logged.
void crawl_in_short_bursts(const ShortBursts& crawl, const std::string& plan) {
  std::istringstream fields(plan);
  std::string url, db, folder, report;
  fields >> url >> db >> folder >> report;
  std::vector<std::string> names = {std::string(kSiteName)};
  for (int i = 0; i < kLinkedHosts; ++i) names.push_back(linked_host(i));
  ASSERT_EQ(testing::use_private_names(names, folder), "");
  const rlimit limit{kLimit, kLimit};
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
  testing::ScopedEnvironment proxies;
  if (crawl.bypass) {
    std::string bypassed = ".Site.Test";
    if (*crawl.bypass == Bypass::kEveryName) {
      bypassed.clear();
      for (const std::string& name : names) bypassed += name + ", ";
    }
    proxies.set("http_proxy", std::string(kDeadProxy));
    proxies.set("no_proxy", bypassed);
  }
  std::ofstream out(report);
  std::optional<LogLines> logged(std::in_place);
  std::optional<testing::DescriptorGrab> host(std::in_place,
                                              testing::GrabBursts{.seed = crawl.seed,
                                                                  .least_left_free = 0,
                                                                  .most_left_free = 0,
                                                                  .shortest = 1ms,
                                                                  .longest = 5ms});
  CrawlConfig config = CrawlConfig::with_url(url);
  config.rate_limit = 0;
  config.concurrent_requests = crawl.concurrency;
  config.db_path = db;
  const bool succeeded = static_cast<bool>(run_crawl(config, std::nullopt));
  const std::size_t taken = host->grabs();
  const std::vector<std::string> lines = logged->lines();
  logged.reset();
  host.reset();
  out << succeeded << ' ' << taken << '\n';
  for (const std::string& line : lines) out << line << '\n';
}

class LookupShortageCrawlTest : public ::testing::TestWithParam<ShortBursts> {};

TEST_P(LookupShortageCrawlTest, EveryPageIsStored) {
  const ShortBursts& crawl = GetParam();
  if (const auto plan = testing::child_plan()) {
    crawl_in_short_bursts(crawl, *plan);
    testing::exit_child();
  }

  testing::TempDir dir;
  testing::TestHttpServer site;
  std::vector<std::string> expected = {by_name(site.url("/"), kSiteName)};
  std::string home = "<html><body>";
  for (int i = 0; i < kLinkedHosts; ++i) {
    const std::string path = "/page/" + std::to_string(i);
    const std::string url = by_name(site.url(path), linked_host(i));
    home += "<a href=\"" + url + "\">page</a> ";
    site.route("GET", path,
               testing::Response::html("<html><head><title>Page " + std::to_string(i) +
                                       "</title></head><body></body></html>"));
    expected.push_back(url);
  }
  site.route("GET", "/", testing::Response::html(home + "</body></html>"));
  std::sort(expected.begin(), expected.end());

  const std::string db = dir.file("crawl.db").string();
  const std::string report = dir.file("report").string();
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(testing::run_in_child(by_name(site.url("/"), kSiteName) + ' ' + db + ' ' +
                                      dir.path().string() + ' ' + report,
                                  dir.file("output")),
            0)
      << testing::TempDir::read(dir.file("output"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, kHangGuard);

  std::istringstream ended(testing::TempDir::read(report));
  bool succeeded = false;
  std::size_t taken = 0;
  ended >> succeeded >> taken;
  ASSERT_TRUE(ended);
  const std::string logged = ended.str();
  // The host took its descriptors before the crawl ended, or the row tests nothing.
  EXPECT_GE(taken, 1u);
  storage::RawDb raw(db);
  std::vector<std::string> stored;
  for (const auto& row : raw.rows("SELECT url FROM pages WHERE crawl_config NOT LIKE "
                                  "'%ai_readiness%' ORDER BY url")) {
    stored.push_back(row[0].value_or(""));
  }
  EXPECT_TRUE(succeeded) << logged;
  EXPECT_EQ(stored, expected) << logged;
  // Every name is in the hosts file: a lookup of one that failed was short of a descriptor, and
  // is never said as a name that does not resolve, for a page or for a robots.txt taken then as
  // allowing everything.
  EXPECT_EQ(logged.find("Could not resolve host"), std::string::npos) << logged;
  EXPECT_EQ(logged.find("thread failed to start"), std::string::npos) << logged;
}

// Without a lookup that says its own shortage, one that met it inside curl's resolver (its
// thread's socket pair, the hosts file) failed as a name that does not resolve: most crawls lost
// pages or took a robots.txt as allowing everything ("getaddrinfo() thread failed to start",
// "Could not resolve host"), and said they succeeded. Behind the proxy, hosts no_proxy named were
// left to curl's lookup, as if the proxy resolved them, and lost pages the same way.
INSTANTIATE_TEST_SUITE_P(
    Bursts, LookupShortageCrawlTest,
    ::testing::Values(ShortBursts{"TwoAtOnce", 2, 11}, ShortBursts{"EightAtOnce", 8, 13},
                      ShortBursts{"TwoAtOnceBesideProxy", 2, 17, Bypass::kDomain},
                      ShortBursts{"EightAtOnceBesideProxy", 8, 19, Bypass::kEveryName}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvelin::lookup_shortage_crawl
