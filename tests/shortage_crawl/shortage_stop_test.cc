// A crawl that stops for a shortage of descriptors stops on one clock, run in a process of its
// own that sets its limit first, while the host program holds all but a few descriptors, and
// once the crawl has found a link dead every one that is or comes free, to the end; each page
// links two names that do not resolve. The waits of the pages' fetches and of the links' checks,
// begun one after another, end with the first's, the stop is said within its wait, and every
// wait in flight then ends at once, so that the crawl returns within a few seconds of its stop
// message. While tasks still run after the stop, the count of them is said as it changes, not at
// every look.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "crawl_logic/crawl_run.h"
#include "quarnel/config/crawl_config.h"
#include "quarnel/log/log_sink.h"
#include "support/descriptor_grab.h"
#include "support/http_server.h"
#include "support/private_names.h"
#include "support/temp_dir.h"
#include "support/test_in_child.h"

namespace tarvelin {
namespace {

using StopClock = std::chrono::steady_clock;

constexpr rlim_t kStopLimit = 64;
// Free beside what the test process holds as the crawl starts: the crawl database takes 3, and
// the 2 left serve the pages and the links' lookups.
constexpr std::size_t kStopLeftFree = 5;
constexpr int kStopPages = 40;
// Outbound links of each page to host names that do not resolve.
constexpr int kDeadNamesPerPage = 2;
constexpr std::uint64_t kStopConcurrency = 20;

// The longest the crawl waits for descriptors, as its first wait line says.
constexpr std::chrono::seconds kLongestWait{30};
// How late past an event its consequence may come on a busy machine; far below another wait.
constexpr std::chrono::seconds kWithinAFewSeconds{8};

// The crawl's log lines in the child, each with the milliseconds since the crawl began.
std::mutex stop_log_mutex;
std::string* stop_log = nullptr;
StopClock::time_point stop_log_start;
// Where the host's grab of every descriptor is made once the crawl has found a link dead: a name
// lookup needs no more than a socket, so that a lasting shortage is made by taking all.
std::optional<testing::DescriptorGrab>* taking_all = nullptr;

void keep_timed_line(const char* line) {
  std::lock_guard lock(stop_log_mutex);
  if (stop_log == nullptr) return;
  const auto at =
      std::chrono::duration_cast<std::chrono::milliseconds>(StopClock::now() - stop_log_start);
  *stop_log += std::to_string(at.count()) + ' ' + line + '\n';
  if (taking_all != nullptr && !*taking_all &&
      std::string_view(line).find("http://gone") != std::string_view::npos) {
    taking_all->emplace(testing::GrabOnce{.keep_taking = true});
  }
}

// The child's part: names, limit, the host's descriptors, the crawl; the report says whether
// the crawl claimed success, when it returned (milliseconds since it began) and what it logged,
// each line after its time.
void crawl_until_it_stops(const std::string& plan) {
  std::istringstream fields(plan);
  std::string url, db, folder, report;
  fields >> url >> db >> folder >> report;
  // No name resolves: the hosts file names none, and no name server listens.
  ASSERT_EQ(testing::use_private_names({}, folder), "");
  const rlimit limit{kStopLimit, kStopLimit};
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
  std::ofstream out(report);
  std::string lines;
  const testing::DescriptorGrab host(testing::GrabOnce{.left_free = kStopLeftFree});
  std::optional<testing::DescriptorGrab> all;
  {
    std::lock_guard lock(stop_log_mutex);
    stop_log = &lines;
    stop_log_start = StopClock::now();
    taking_all = &all;
  }
  store_logging_callback(&keep_timed_line);
  CrawlConfig config = CrawlConfig::with_url(url);
  config.rate_limit = 0;
  config.concurrent_requests = kStopConcurrency;
  config.db_path = db;
  const bool succeeded = static_cast<bool>(run_crawl(config, std::nullopt));
  const auto returned =
      std::chrono::duration_cast<std::chrono::milliseconds>(StopClock::now() - stop_log_start);
  store_logging_callback(nullptr);
  {
    std::lock_guard lock(stop_log_mutex);
    stop_log = nullptr;
    taking_all = nullptr;
  }
  all.reset();
  out << succeeded << ' ' << returned.count() << '\n' << lines;
}

struct TimedLine {
  std::chrono::milliseconds at;
  std::string text;
};

// The first line that holds `part`, if any.
std::optional<TimedLine> first_with(const std::vector<TimedLine>& lines, std::string_view part) {
  for (const TimedLine& line : lines) {
    if (line.text.find(part) != std::string::npos) return line;
  }
  return std::nullopt;
}

std::string as_text(const std::vector<TimedLine>& lines) {
  std::string text;
  for (const TimedLine& line : lines)
    text += std::to_string(line.at.count()) + ' ' + line.text + '\n';
  return text;
}

TEST(ShortageStopTest, WaitsInFlightEndWithTheFirstAndTheCrawlReturnsSoonAfterItsStop) {
  if (const auto plan = testing::child_plan()) {
    crawl_until_it_stops(*plan);
    testing::exit_child();
  }

  testing::TempDir dir;
  testing::TestHttpServer site;
  std::string home = "<html><body>";
  for (int page = 0; page < kStopPages; ++page) {
    const std::string path = "/page/" + std::to_string(page);
    home += "<a href=\"" + path + "\">page</a> ";
    std::string body = "<html><head><title>Page " + std::to_string(page) +
                       "</title></head><body><a href=\"/\">home</a>";
    for (int link = 0; link < kDeadNamesPerPage; ++link) {
      body += " <a href=\"http://gone" + std::to_string(page) + "-" + std::to_string(link) +
              ".test/\">gone</a>";
    }
    site.route("GET", path, testing::Response::html(body + "</body></html>"));
  }
  site.route("GET", "/", testing::Response::html(home + "</body></html>"));
  const std::string url = site.url("/");

  const std::string report = dir.file("report").string();
  ASSERT_EQ(testing::run_in_child(url + ' ' + dir.file("crawl.db").string() + ' ' +
                                      dir.path().string() + ' ' + report,
                                  dir.file("output")),
            0)
      << testing::TempDir::read(dir.file("output"));

  std::istringstream ended(testing::TempDir::read(report));
  bool succeeded = true;
  std::int64_t returned_ms = 0;
  ended >> succeeded >> returned_ms;
  ASSERT_TRUE(ended);
  std::vector<TimedLine> lines;
  std::string line;
  std::getline(ended, line);
  while (std::getline(ended, line)) {
    const auto space = line.find(' ');
    lines.push_back(
        {std::chrono::milliseconds(std::stoll(line.substr(0, space))), line.substr(space + 1)});
  }
  const std::chrono::milliseconds returned(returned_ms);
  const std::string logged = as_text(lines);

  EXPECT_FALSE(succeeded) << logged;
  EXPECT_NE(logged.find("left unfetched"), std::string::npos) << logged;
  const auto first_wait = first_with(lines, "Too many open files: waiting up to ");
  const auto stop = first_with(lines, "none came free within 30 s. Stopping crawl.");
  ASSERT_TRUE(first_wait) << logged;
  ASSERT_TRUE(stop) << logged;
  // Each wait begun later in the shortage ended with the first; the stop came within its wait.
  // With each wait on a clock of its own, the stop came 38 s after the first wait line.
  EXPECT_LE(stop->at, first_wait->at + kLongestWait + kWithinAFewSeconds) << logged;
  // Every wait in flight ended at once with the shortage's failure; each went on to its own end,
  // up to 30 s after the stop.
  EXPECT_LE(returned, stop->at + kWithinAFewSeconds) << logged;
  // The count of the tasks still running is said as it changes: ten times a second, it was said
  // up to three hundred times.
  std::string last_count;
  std::size_t repeated = 0;
  for (const TimedLine& timed : lines) {
    if (!timed.text.starts_with("Waiting for ") ||
        !timed.text.ends_with(" active tasks to complete...")) {
      continue;
    }
    if (timed.text == last_count) ++repeated;
    last_count = timed.text;
  }
  EXPECT_EQ(repeated, 0u) << logged;
}

}  // namespace
}  // namespace tarvelin
