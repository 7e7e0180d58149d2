// A crawl under a cap on threads, run in a process of its own as a user of its own (the cap,
// RLIMIT_NPROC, counts the threads of the user; root is not held to it), on a site served by name
// from /etc/hosts in the process's own mount namespace, whose home page links 20 pages, each on a
// host name of its own under the site's and linking an outbound page:
//   - a cap that refuses now and then (the host program takes every thread left, in bursts) loses
//     nothing: every page and every outbound row is stored, and the crawl succeeds;
//   - a cap that lets no thread start (no lookup's, no worker's) ends the crawl about the longest
//     wait after it began, with its own cause, never as a shortage of descriptors, and the crawl
//     returns within a few seconds of its stop;
//   - where the start URL needs no lookup, the first worker meets the cap: the crawl ends with
//     "CRAWL ERROR: " and that cause, as every failed crawl does, never with a panic.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "crawl_logic/crawl_run_task.h"
#include "quarnel/config/crawl_config.h"
#include "quarnel/log/log_sink.h"
#include "storage/crawl_db_fixture.h"
#include "support/http_server.h"
#include "support/private_names.h"
#include "support/temp_dir.h"
#include "support/test_in_child.h"
#include "support/thread_grab.h"

namespace tarvelin::thread_cap_crawl {
namespace {

using namespace std::chrono_literals;

constexpr int kCapLinkedHosts = 20;
constexpr std::string_view kCapSiteName = "site.test";
constexpr std::string_view kOutboundName = "outbound.test";
// A user with no process of its own here.
constexpr uid_t kUnusedUser = 65534;
// The longest a crawl waits for a thread, as its wait line says.
constexpr std::chrono::seconds kThreadWait{30};
// How late past an event its consequence may come on a busy machine; far below another wait.
constexpr std::chrono::seconds kSoonAfter{8};

enum class Cap {
  // The host program takes every thread left for 30 ms, then lets them be for 30 ms.
  kNowAndThen,
  // No thread may start: the process has the one it runs on.
  kForGood,
};

struct CapCase {
  const char* name;
  Cap cap;
  // The start URL by the site's name, which needs a lookup, or by its address.
  bool by_name;
};

void PrintTo(const CapCase& c, std::ostream* out) { *out << c.name; }

std::string capped_host(int index) {
  return "page" + std::to_string(index) + "." + std::string(kCapSiteName);
}

std::string named_url(std::string url, std::string_view name) {
  const std::string_view loopback = "127.0.0.1";
  return url.replace(url.find(loopback), loopback.size(), name);
}

std::mutex cap_log_mutex;
std::string* cap_log = nullptr;
std::chrono::steady_clock::time_point cap_log_start;

void keep_cap_line(const char* line) {
  std::lock_guard lock(cap_log_mutex);
  if (cap_log == nullptr) return;
  const auto at = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - cap_log_start);
  *cap_log += std::to_string(at.count()) + ' ' + line + '\n';
}

// The child's part: names, the user and its cap, the host's threads, the crawl through the C
// interface's task; the report says when the crawl returned (milliseconds since it began), how
// often the host took every thread left, and what was logged, each line after its time.
void crawl_under_a_cap(const CapCase& c, const std::string& plan) {
  std::istringstream fields(plan);
  std::string url, db, folder, report;
  fields >> url >> db >> folder >> report;
  std::vector<std::string> names = {std::string(kCapSiteName), std::string(kOutboundName)};
  for (int i = 0; i < kCapLinkedHosts; ++i) names.push_back(capped_host(i));
  ASSERT_EQ(testing::use_private_names(names, folder), "");
  std::ofstream out(report);
  const rlim_t threads = c.cap == Cap::kForGood ? 1 : 64;
  const rlimit limit{threads, threads};
  ASSERT_EQ(::setrlimit(RLIMIT_NPROC, &limit), 0);
  ASSERT_EQ(::setgroups(0, nullptr), 0);
  ASSERT_EQ(::setgid(kUnusedUser), 0);
  ASSERT_EQ(::setuid(kUnusedUser), 0);
  std::optional<testing::ThreadGrab> host;
  if (c.cap == Cap::kNowAndThen) host.emplace(30ms, 30ms);
  std::string lines;
  {
    std::lock_guard lock(cap_log_mutex);
    cap_log = &lines;
    cap_log_start = std::chrono::steady_clock::now();
  }
  store_logging_callback(&keep_cap_line);
  CrawlConfig config = CrawlConfig::with_url(url);
  config.rate_limit = 0;
  config.concurrent_requests = 8;
  config.db_path = db;
  guard_crawl_faults([&config] { crawl_task(config); });
  const auto returned = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - cap_log_start);
  store_logging_callback(nullptr);
  {
    std::lock_guard lock(cap_log_mutex);
    cap_log = nullptr;
  }
  const std::size_t grabs = host ? host->grabs() : 0;
  host.reset();
  out << returned.count() << ' ' << grabs << '\n' << lines;
}

// When the first line that holds `text` was logged, if one was.
std::optional<std::chrono::milliseconds> logged_at(const std::string& lines,
                                                   std::string_view text) {
  std::istringstream in(lines);
  for (std::string line; std::getline(in, line);) {
    if (line.find(text) != std::string::npos) {
      return std::chrono::milliseconds(std::stoll(line.substr(0, line.find(' '))));
    }
  }
  return std::nullopt;
}

class ThreadCapCrawlTest : public ::testing::TestWithParam<CapCase> {};

TEST_P(ThreadCapCrawlTest, EveryRowIsStoredOrNoThreadIsSaid) {
  const CapCase& c = GetParam();
  if (const auto plan = testing::child_plan()) {
    crawl_under_a_cap(c, *plan);
    testing::exit_child();
  }

  testing::TempDir dir;
  // The crawl's user writes its database there.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  testing::TestHttpServer site;
  const std::string start = c.by_name ? named_url(site.url("/"), kCapSiteName) : site.url("/");
  std::vector<std::string> expected = {start};
  std::string home = "<html><body>";
  for (int i = 0; i < kCapLinkedHosts; ++i) {
    const std::string path = "/page/" + std::to_string(i);
    const std::string outbound = named_url(site.url("/out/" + std::to_string(i)), kOutboundName);
    const std::string url = named_url(site.url(path), capped_host(i));
    home += "<a href=\"" + url + "\">page</a> ";
    site.route("GET", path,
               testing::Response::html("<html><head><title>Page " + std::to_string(i) +
                                       "</title></head><body><a href=\"" + outbound +
                                       "\">out</a></body></html>"));
    site.route("HEAD", "/out/" + std::to_string(i), testing::Response::html(""));
    expected.push_back(url);
    expected.push_back(outbound);
  }
  site.route("GET", "/", testing::Response::html(home + "</body></html>"));
  std::sort(expected.begin(), expected.end());

  const std::string db = dir.file("crawl.db").string();
  const std::string report = dir.file("report").string();
  ASSERT_EQ(testing::run_in_child(start + ' ' + db + ' ' + dir.path().string() + ' ' + report,
                                  dir.file("output")),
            0)
      << testing::TempDir::read(dir.file("output"));

  std::istringstream ended(testing::TempDir::read(report));
  std::int64_t returned_ms = 0;
  std::size_t grabs = 0;
  ended >> returned_ms >> grabs;
  ASSERT_TRUE(ended);
  const std::string logged = ended.str();
  const std::chrono::milliseconds returned(returned_ms);
  EXPECT_EQ(logged.find("PANIC"), std::string::npos) << logged;
  EXPECT_EQ(logged.find("too many open files"), std::string::npos) << logged;
  std::vector<std::string> stored;
  storage::RawDb raw(db);
  for (const auto& row : raw.rows("SELECT url FROM pages WHERE crawl_config NOT LIKE "
                                  "'%ai_readiness%' ORDER BY url")) {
    stored.push_back(row[0].value_or(""));
  }
  if (c.cap == Cap::kNowAndThen) {
    // The host took every thread left before the crawl ended, and a thread of the crawl met its
    // refusal, or the row tests nothing.
    EXPECT_GE(grabs, 1u);
    EXPECT_TRUE(logged_at(logged, "No thread could be started (")) << logged;
    EXPECT_EQ(logged.find("CRAWL ERROR"), std::string::npos) << logged;
    EXPECT_EQ(stored, expected) << logged;
    return;
  }
  const std::string cause = "no thread could be started: Resource temporarily unavailable";
  EXPECT_NE(logged.find("CRAWL ERROR: The crawl stopped: " + cause), std::string::npos) << logged;
  const auto waiting = logged_at(logged, "No thread could be started (");
  ASSERT_TRUE(waiting) << logged;
  EXPECT_GE(returned, *waiting + kThreadWait) << logged;
  EXPECT_LT(returned, *waiting + kThreadWait + kSoonAfter) << logged;
  EXPECT_TRUE(stored.empty()) << logged;
}

INSTANTIATE_TEST_SUITE_P(Caps, ThreadCapCrawlTest,
                         ::testing::Values(CapCase{"NowAndThen", Cap::kNowAndThen, true},
                                           CapCase{"ForGoodAtTheLookups", Cap::kForGood, true},
                                           CapCase{"ForGoodAtTheFirstWorker", Cap::kForGood,
                                                   false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvelin::thread_cap_crawl
