// A crawl under a low limit on open descriptors: it runs in a process of its own that sets the
// limit before it starts, and its site links to more hosts than the limit lets it hold
// connections to. Every page and every external link must still get its row, also when the
// servers are slow to answer and the crawl asks for more transfers at once than the limit can
// serve.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>

#include "storage/crawl_db_fixture.h"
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
};

void PrintTo(const Limits& limits, std::ostream* out) { *out << limits.name; }

// The child's part: sets the limit, crawls the site into the database and writes the soft
// limit it ended with to the report file.
void crawl_under_limit(const std::string& plan) {
  std::istringstream fields(plan);
  rlimit limit{};
  std::string url, database, report;
  std::uint32_t concurrency = 0;
  fields >> limit.rlim_cur >> limit.rlim_max >> concurrency >> url >> database >> report;
  ASSERT_TRUE(fields) << plan;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
  CrawlConfig* config = crawl_config_new(url.c_str());
  crawl_config_set_db_path(config, database.c_str());
  crawl_config_set_rate_limit(config, 0);
  crawl_config_set_concurrent_requests(config, concurrency);
  crawl(config);
  crawl_free(config);
  rlimit ended{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &ended), 0);
  std::ofstream(report) << ended.rlim_cur;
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
  const std::string database = dir.file("crawl.db").string();
  const std::string report = dir.file("limit").string();
  std::ostringstream plan;
  plan << kSoftLimit << ' ' << hard << ' ' << limits.concurrency << ' ' << site.url("/") << ' '
       << database << ' ' << report;
  ASSERT_EQ(testing::run_in_child(plan.str(), dir.file("output")), 0)
      << testing::TempDir::read(dir.file("output"));

  storage::RawDb db(database);
  std::map<std::string, std::string> stored;
  for (const auto& row : db.rows("SELECT url, status_code FROM pages "
                                 "WHERE crawl_config NOT LIKE '%ai_readiness%'")) {
    stored[row[0].value_or("")] = row[1].value_or("");
  }
  EXPECT_EQ(stored, expected);
  // With room above it, the crawl took the hard limit; without, it kept within the soft one.
  EXPECT_EQ(testing::TempDir::read(report), std::to_string(hard));
}

// Without the fixes, about two rows in three are lost in the first two cases. In the last, each
// transfer holds its descriptors for a second, and the crawl asks for three quarters of the
// limit in transfers at once: without the descriptor budget, rows are lost there too.
INSTANTIATE_TEST_SUITE_P(Limits, DescriptorLimitTest,
                         ::testing::Values(Limits{"HardLimitAbove", false, 32, 30, 10, 0ms},
                                           Limits{"HardLimitAtTheSoftOne", true, 32, 30, 10, 0ms},
                                           Limits{"SlowServersAtAFixedLimit", true, 64, 12, 5,
                                                  1000ms}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvelin::e2e
