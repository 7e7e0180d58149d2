// Crawls in a process whose host program holds all but a few of its descriptors, each run in a
// process of its own that sets its limit first:
//   - the site and the hosts it links to are given by name, resolved from /etc/hosts in the
//     process's own mount namespace, once where the descriptor budget can read /proc and once
//     where it cannot (as in a sandbox): every page and link gets its row, for their lookups
//     wait for descriptors as their sockets do;
//   - so few are free that the crawl database and one transfer fill them: the crawl ends in
//     seconds, either with every row or, where what is free cannot hold a transfer, saying the
//     shortage and claiming no success, instead of waiting out a time-out per request.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <cstddef>
#include <fstream>
#include <map>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "base/unique_fd.h"
#include "crawl_logic/crawl_run.h"
#include "quarnel/config/crawl_config.h"
#include "quarnel/log/log_sink.h"
#include "storage/crawl_db_fixture.h"
#include "support/held_descriptors.h"
#include "support/http_server.h"
#include "support/loopback_hosts.h"
#include "support/private_names.h"
#include "support/temp_dir.h"
#include "support/test_in_child.h"

namespace tarvelin {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Shortage {
  const char* name;
  rlim_t limit;
  std::size_t left_free;
  bool named;
  bool hide_proc;
  int pages;
  int hosts_per_page;
  std::uint64_t concurrency;
};

void PrintTo(const Shortage& shortage, std::ostream* out) { *out << shortage.name; }

std::string host_name(int index) { return "host" + std::to_string(index) + ".test"; }

// `url` with its host 127.0.0.1 replaced by `name`.
std::string named(const std::string& url, const std::string& name) {
  const std::string loopback = "127.0.0.1";
  const auto at = url.find(loopback);
  return url.substr(0, at) + name + url.substr(at + loopback.size());
}

// Where the crawl's log lines go in the child; written once the crawl has ended.
std::mutex log_mutex;
std::string* log_lines = nullptr;

void keep_line(const char* line) {
  std::lock_guard lock(log_mutex);
  if (log_lines != nullptr) *log_lines += std::string(line) + "\n";
}

// The child's part: names, limit, the host's descriptors, the crawl; the report says whether the
// crawl claimed success, how long it took, and what it logged.
void crawl_short_of_descriptors(const Shortage& shortage, const std::string& plan) {
  std::istringstream fields(plan);
  std::string url, db, folder, report;
  fields >> url >> db >> folder >> report;
  if (shortage.named) {
    std::vector<std::string> names = {"site.test"};
    for (int i = 0; i < shortage.pages * shortage.hosts_per_page; ++i) {
      names.push_back(host_name(i));
    }
    ASSERT_EQ(testing::use_private_names(names, folder), "");
  }
  const rlimit limit{shortage.limit, shortage.limit};
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
  std::ofstream out(report);
  std::string lines;
  {
    std::lock_guard lock(log_mutex);
    log_lines = &lines;
  }
  store_logging_callback(&keep_line);
  const std::vector<base::UniqueFd> hosts_own =
      testing::hold_descriptors_leaving(shortage.left_free);
  if (shortage.hide_proc) {
    ASSERT_EQ(testing::hide_proc(), "");
  }
  CrawlConfig config = CrawlConfig::with_url(url);
  config.rate_limit = 0;
  config.concurrent_requests = shortage.concurrency;
  config.db_path = db;
  const Clock::time_point start = Clock::now();
  const bool succeeded = static_cast<bool>(run_crawl(config, std::nullopt));
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start);
  store_logging_callback(nullptr);
  out << succeeded << ' ' << seconds.count() << '\n' << lines;
}

class DescriptorShortageCrawlTest : public ::testing::TestWithParam<Shortage> {};

TEST_P(DescriptorShortageCrawlTest, EveryRowIsStoredOrTheShortageIsSaid) {
  const Shortage& shortage = GetParam();
  if (const auto plan = testing::child_plan()) {
    crawl_short_of_descriptors(shortage, *plan);
    testing::exit_child();
  }

  testing::LoopbackHosts hosts(static_cast<std::size_t>(shortage.pages * shortage.hosts_per_page));
  testing::TestHttpServer site;
  const auto site_url = [&](const std::string& path) {
    return shortage.named ? named(site.url(path), "site.test") : site.url(path);
  };
  std::map<std::string, std::string> expected;  // URL to status
  std::string home = "<html><body>";
  for (int page = 0; page < shortage.pages; ++page) {
    const std::string path = "/page/" + std::to_string(page);
    home += "<a href=\"" + path + "\">page</a> ";
    std::string html = "<html><head><title>Page</title></head><body><a href=\"/\">home</a>";
    for (int link = 0; link < shortage.hosts_per_page; ++link) {
      const int index = page * shortage.hosts_per_page + link;
      std::string url = hosts.url(static_cast<std::size_t>(index), "/");
      if (shortage.named) url = named(url, host_name(index));
      html += " <a href=\"" + url + "\">elsewhere</a>";
      expected[url] = "200";
    }
    site.route("GET", path, testing::Response::html(html + "</body></html>"));
    expected[site_url(path)] = "200";
  }
  site.route("GET", "/", testing::Response::html(home + "</body></html>"));
  expected[site_url("/")] = "200";

  testing::TempDir dir;
  const std::string db = dir.file("crawl.db").string();
  const std::string report = dir.file("report").string();
  ASSERT_EQ(
      testing::run_in_child(site_url("/") + ' ' + db + ' ' + dir.path().string() + ' ' + report,
                            dir.file("output")),
      0)
      << testing::TempDir::read(dir.file("output"));

  std::istringstream ended(testing::TempDir::read(report));
  bool succeeded = false;
  long seconds = 0;
  ended >> succeeded >> seconds;
  ASSERT_TRUE(ended);
  const std::string logged = ended.str();
  // A hang guard: waiting out the time-outs took minutes.
  EXPECT_LT(seconds, 20);
  std::map<std::string, std::string> stored;
  storage::RawDb raw(db);
  for (const auto& row : raw.rows("SELECT url, status_code FROM pages "
                                  "WHERE crawl_config NOT LIKE '%ai_readiness%'")) {
    stored[row[0].value_or("")] = row[1].value_or("");
  }
  if (succeeded || !stored.empty()) {
    EXPECT_EQ(stored, expected) << logged;
  } else {
    EXPECT_NE(logged.find("too many open files"), std::string::npos) << logged;
  }
}

// Without the lookups' wait, rows are lost where /proc is hidden; where so few are free, the
// crawl waited out a time-out per request, over a minute and a half. The named hosts' rows
// leave 24 free, so that the reserve keeps two: the sanitizers' check of a virtual call opens a
// pipe of its own.
INSTANTIATE_TEST_SUITE_P(
    Hosts, DescriptorShortageCrawlTest,
    ::testing::Values(Shortage{"NamedHostsProcReadable", 256, 24, true, false, 40, 12, 32},
                      Shortage{"NamedHostsProcHidden", 256, 24, true, true, 40, 12, 32},
                      Shortage{"TooFewForOneTransfer", 64, 5, false, false, 20, 1, 16}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvelin
