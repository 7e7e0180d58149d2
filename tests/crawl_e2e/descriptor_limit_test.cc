// A crawl under a low limit on open descriptors: it runs in a process of its own that sets the
// limit before it starts, and its site links to more hosts than the limit lets it hold
// connections to. Every page and every external link must still get its row, also when the
// servers are slow to answer, the crawl asks for more transfers at once than the limit can
// serve, and the host program holds most of the limit itself. The crawl leaves no descriptor
// or thread behind.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/open_descriptors.h"
#include "base/unique_fd.h"
#include "storage/crawl_db_fixture.h"
#include "support/held_descriptors.h"
#include "support/http_server.h"
#include "support/loopback_hosts.h"
#include "support/temp_dir.h"
#include "support/test_in_child.h"
#include "tarvelin_lib.h"

namespace tarvelin::e2e {
namespace {

using namespace std::chrono_literals;

constexpr rlim_t kSoftLimit = 128;

struct Limits {
  const char* name;
  // Else the hard limit stays as the test process has it.
  bool hard_as_soft;
  std::uint32_t concurrency;
  int site_pages;
  int hosts_per_page;
  // How long every server, the site's and the external hosts', takes to answer.
  std::chrono::milliseconds answer_after;
  // The descriptors the host program leaves free of the limit, holding all others; 0 when it
  // holds none.
  std::size_t left_free = 0;
  // Crawls of the site that run at once in the process, each into a database of its own.
  int crawls = 1;
};

// The database of crawl `index`.
std::string database_of(const std::string& prefix, int index) {
  return prefix + std::to_string(index) + ".db";
}

void PrintTo(const Limits& limits, std::ostream* out) { *out << limits.name; }

std::size_t thread_count() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator("/proc/self/task")) {
    ++count;
  }
  return count;
}

// The child's part: sets the limit, holds the descriptors the host program holds, crawls the
// site into the databases, as many crawls at once as there are, and writes to the report file
// the soft limit it ended with, and how many descriptors and threads the process had before
// the crawls and after them.
void crawl_under_limit(const std::string& plan) {
  std::istringstream fields(plan);
  rlimit limit{};
  std::string url, databases, report;
  std::uint32_t concurrency = 0;
  std::size_t left_free = 0;
  int crawls = 0;
  fields >> limit.rlim_cur >> limit.rlim_max >> concurrency >> left_free >> crawls >> url >>
      databases >> report;
  ASSERT_TRUE(fields) << plan;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
  std::ofstream out(report);
  const std::vector<base::UniqueFd> hosts_own =
      left_free > 0 ? testing::hold_descriptors_leaving(left_free) : std::vector<base::UniqueFd>();
  const std::size_t descriptors_before = base::open_descriptor_count().value_or(0);
  const std::size_t threads_before = thread_count();
  // Set up one after the other, as the C interface asks of concurrent crawls.
  std::vector<CrawlConfig*> configs;
  for (int i = 0; i < crawls; ++i) {
    CrawlConfig* config = crawl_config_new(url.c_str());
    crawl_config_set_db_path(config, database_of(databases, i).c_str());
    crawl_config_set_rate_limit(config, 0);
    crawl_config_set_concurrent_requests(config, concurrency);
    configs.push_back(config);
  }
  {
    std::vector<std::jthread> running;
    for (CrawlConfig* config : configs) running.emplace_back([config] { crawl(config); });
  }
  for (CrawlConfig* config : configs) crawl_free(config);
  rlimit ended{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &ended), 0);
  out << ended.rlim_cur << ' ' << descriptors_before << ' '
      << base::open_descriptor_count().value_or(0) << ' ' << threads_before << ' '
      << thread_count();
}

class DescriptorLimitTest : public ::testing::TestWithParam<Limits> {};

TEST_P(DescriptorLimitTest, EverySitePageAndExternalLinkIsStored) {
  if (const auto plan = testing::child_plan()) {
    crawl_under_limit(*plan);
    testing::exit_child();
  }

  // Each page links home and to hosts of its own.
  const Limits& limits = GetParam();
  testing::LoopbackHosts hosts(limits.site_pages * limits.hosts_per_page, limits.answer_after);
  testing::TestHttpServer site;
  std::map<std::string, std::string> expected;  // URL to status
  std::string home = "<html><body>";
  for (int page = 0; page < limits.site_pages; ++page) {
    const std::string path = "/page/" + std::to_string(page);
    home += "<a href=\"" + path + "\">page</a> ";
    std::string html = "<html><head><title>Page</title></head><body><a href=\"/\">home</a>";
    for (int link = 0; link < limits.hosts_per_page; ++link) {
      const std::string url = hosts.url(page * limits.hosts_per_page + link, "/");
      html += " <a href=\"" + url + "\">elsewhere</a>";
      expected[url] = "200";
    }
    site.route("GET", path,
               testing::Response::html(html + "</body></html>").after(limits.answer_after));
    expected[site.url(path)] = "200";
  }
  site.route("GET", "/",
             testing::Response::html(home + "</body></html>").after(limits.answer_after));
  expected[site.url("/")] = "200";

  rlimit session{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &session), 0);
  const rlim_t hard = limits.hard_as_soft ? kSoftLimit : session.rlim_max;
  ASSERT_GE(hard, kSoftLimit);
  testing::TempDir dir;
  const std::string databases = dir.file("crawl").string();
  const std::string report = dir.file("limit").string();
  std::ostringstream plan;
  plan << kSoftLimit << ' ' << hard << ' ' << limits.concurrency << ' ' << limits.left_free << ' '
       << limits.crawls << ' ' << site.url("/") << ' ' << databases << ' ' << report;
  ASSERT_EQ(testing::run_in_child(plan.str(), dir.file("output")), 0)
      << testing::TempDir::read(dir.file("output"));

  for (int i = 0; i < limits.crawls; ++i) {
    storage::RawDb db(database_of(databases, i));
    std::map<std::string, std::string> stored;
    for (const auto& row : db.rows("SELECT url, status_code FROM pages "
                                   "WHERE crawl_config NOT LIKE '%ai_readiness%'")) {
      stored[row[0].value_or("")] = row[1].value_or("");
    }
    EXPECT_EQ(stored, expected) << "crawl " << i;
  }
  std::istringstream ended(testing::TempDir::read(report));
  rlim_t soft = 0;
  std::size_t descriptors_before = 0, descriptors_after = 0, threads_before = 0, threads_after = 0;
  ended >> soft >> descriptors_before >> descriptors_after >> threads_before >> threads_after;
  ASSERT_TRUE(ended);
  // With room above it, the crawl took the hard limit; without, it kept within the soft one.
  EXPECT_EQ(soft, hard);
  EXPECT_EQ(descriptors_after, descriptors_before);
  EXPECT_EQ(threads_after, threads_before);
}

// Without the fixes, about two rows in three are lost in the first two cases. In the third, each
// transfer holds its descriptors for a second, and the crawl asks for three quarters of the
// limit in transfers at once: without the descriptor budget, rows are lost there too. In the
// fourth, the host leaves 16 descriptors free, enough for about one transfer at a time. In the
// last, two crawls share the limit.
INSTANTIATE_TEST_SUITE_P(
    Limits, DescriptorLimitTest,
    ::testing::Values(Limits{"HardLimitAbove", false, 32, 30, 10, 0ms},
                      Limits{"HardLimitAtTheSoftOne", true, 32, 30, 10, 0ms},
                      Limits{"SlowServersAtAFixedLimit", true, 64, 12, 5, 1000ms},
                      Limits{"HostHoldsAllButSixteen", true, 32, 3, 2, 1000ms, 16},
                      Limits{"TwoCrawlsAtAFixedLimit", true, 32, 12, 5, 200ms, 0, 2}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvelin::e2e
