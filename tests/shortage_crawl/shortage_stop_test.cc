// A crawl that stops for a shortage of descriptors, run in a process of its own that sets its limit
// first, stops on one clock, which runs only while nothing of the process finds room:
//   - the host program holds all but a few descriptors, and once the crawl has found a link dead
//     every one that is or comes free, to the end, while each page links two names that do not
//     resolve. The waits of the pages' fetches and of the links' checks, begun one after another,
//     end with the first's, the stop is said within its wait, and every wait in flight then ends
//     at once, so that the crawl returns within a few seconds of its stop message. While tasks
//     still run after the stop, the count of them is said as it changes, not at every look;
//   - once the crawl database is open, the host takes every descriptor in short bursts, then
//     every one to the end: the stream of short shortages does not stop the crawl, and the lasting
//     one stops it within the longest wait after it began.
// And the next crawl in the same process, begun while the host still holds every descriptor,
// says its own first wait, though the crawl before it said the same shortage.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "crawl_logic/crawl_run.h"
#include "quarnel/config/crawl_config.h"
#include "quarnel/log/log_sink.h"
#include "storage/crawl_db_fixture.h"
#include "support/descriptor_grab.h"
#include "support/http_server.h"
#include "support/private_names.h"
#include "support/temp_dir.h"
#include "support/test_in_child.h"

namespace tarvelin {
namespace {

using namespace std::chrono_literals;
using StopClock = std::chrono::steady_clock;

constexpr rlim_t kStopLimit = 64;

// The longest the crawl waits for descriptors, as its first wait line says.
constexpr std::chrono::seconds kLongestWait{30};
// How late past an event its consequence may come on a busy machine; far below another wait.
constexpr std::chrono::seconds kWithinAFewSeconds{8};

// What the host program does with the descriptors, and the site the crawl meets it on.
struct LastingShortage {
  const char* name;
  // The host first takes every descriptor in bursts, 20 ms held and 2 ms free, for this long.
  std::optional<std::chrono::milliseconds> stream_for;
  // Then it holds all but these to the end, taking what comes free beyond them too when
  // `keep_taking`, as a host that goes on opening does.
  std::size_t left_free;
  bool keep_taking;
  // Whether the host takes every descriptor to the end as soon as the crawl logs a dead link.
  bool take_all_once_a_link_is_dead;
  int pages;
  // Outbound links of each page to host names that do not resolve.
  int dead_names_per_page;
  std::uint64_t concurrency;
  bool close_each_answer;
  std::chrono::milliseconds answer_after;
};

void PrintTo(const LastingShortage& shortage, std::ostream* out) { *out << shortage.name; }

// The crawl's log lines in the child, each with the milliseconds since the crawl began, and
// whether its database is open.
std::mutex stop_log_mutex;
std::condition_variable stop_log_changed;
std::string* stop_log = nullptr;
StopClock::time_point stop_log_start;
bool stop_log_database_open = false;
// Where the host's grab of every descriptor is made once the crawl has found a link dead, for a
// host that does: a lookup of a name needs no more than a socket, so that a lasting shortage is
// made by taking all.
std::optional<testing::DescriptorGrab>* taking_all = nullptr;

void keep_timed_line(const char* line) {
  {
    std::lock_guard lock(stop_log_mutex);
    if (stop_log == nullptr) return;
    const auto at =
        std::chrono::duration_cast<std::chrono::milliseconds>(StopClock::now() - stop_log_start);
    *stop_log += std::to_string(at.count()) + ' ' + line + '\n';
    if (std::string_view(line).find("Database initialized") != std::string_view::npos) {
      stop_log_database_open = true;
    }
    if (taking_all != nullptr && !*taking_all &&
        std::string_view(line).find("http://gone") != std::string_view::npos) {
      taking_all->emplace(testing::GrabOnce{.keep_taking = true});
    }
  }
  stop_log_changed.notify_all();
}

std::chrono::milliseconds since_stop_log_start() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(StopClock::now() - stop_log_start);
}

void start_timed_log(std::string& lines) {
  std::lock_guard lock(stop_log_mutex);
  stop_log = &lines;
  stop_log_start = StopClock::now();
  stop_log_database_open = false;
}

void stop_timed_log() {
  {
    std::lock_guard lock(stop_log_mutex);
    stop_log = nullptr;
    taking_all = nullptr;
  }
  stop_log_changed.notify_all();
}

// The child's part: names, limit, the host's descriptors, the crawl; the report says whether
// the crawl claimed success, when it returned and when the host began to hold its descriptors to
// the end (milliseconds since the crawl began), and what it logged, each line after its time.
// A host that takes descriptors in bursts first begins once the crawl database is open: what
// the crawl opens as it starts is another row's.
void crawl_until_it_stops(const LastingShortage& shortage, const std::string& plan) {
  std::istringstream fields(plan);
  std::string url, db, folder, report;
  fields >> url >> db >> folder >> report;
  // No name resolves: the hosts file names none, and no name server listens.
  ASSERT_EQ(testing::use_private_names({}, folder), "");
  const rlimit limit{kStopLimit, kStopLimit};
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
  std::ofstream out(report);
  std::string lines;
  const testing::GrabOnce lasting{.left_free = shortage.left_free,
                                  .keep_taking = shortage.keep_taking};
  std::optional<testing::DescriptorGrab> host;
  if (!shortage.stream_for) host.emplace(lasting);
  std::optional<testing::DescriptorGrab> all;
  start_timed_log(lines);
  if (shortage.take_all_once_a_link_is_dead) {
    std::lock_guard lock(stop_log_mutex);
    taking_all = &all;
  }
  std::atomic<std::int64_t> held_from{0};
  std::thread takes;
  if (shortage.stream_for) {
    takes = std::thread([&] {
      {
        std::unique_lock lock(stop_log_mutex);
        stop_log_changed.wait(lock, [] { return stop_log_database_open || stop_log == nullptr; });
        if (stop_log == nullptr) return;
      }
      std::optional<testing::DescriptorGrab> stream(testing::GrabBursts{.least_left_free = 0,
                                                                        .most_left_free = 0,
                                                                        .shortest = 20ms,
                                                                        .longest = 20ms,
                                                                        .pause = 2ms});
      std::this_thread::sleep_for(*shortage.stream_for);
      stream.reset();
      host.emplace(lasting);
      held_from = since_stop_log_start().count();
    });
  }
  store_logging_callback(&keep_timed_line);
  CrawlConfig config = CrawlConfig::with_url(url);
  config.rate_limit = 0;
  config.concurrent_requests = shortage.concurrency;
  config.db_path = db;
  const bool succeeded = static_cast<bool>(run_crawl(config, std::nullopt));
  const std::chrono::milliseconds returned = since_stop_log_start();
  store_logging_callback(nullptr);
  stop_timed_log();
  if (takes.joinable()) takes.join();
  all.reset();
  out << succeeded << ' ' << returned.count() << ' ' << held_from.load() << '\n' << lines;
}

struct TimedLine {
  std::chrono::milliseconds at;
  std::string text;
};

// The timed lines of a report, after its first line.
std::vector<TimedLine> timed_lines(std::istream& report) {
  std::vector<TimedLine> lines;
  std::string line;
  std::getline(report, line);
  while (std::getline(report, line)) {
    const auto space = line.find(' ');
    lines.push_back(
        {std::chrono::milliseconds(std::stoll(line.substr(0, space))), line.substr(space + 1)});
  }
  return lines;
}

// The first line that holds `part`, if any.
std::optional<TimedLine> first_with(const std::vector<TimedLine>& lines, std::string_view part) {
  for (const TimedLine& line : lines) {
    if (line.text.find(part) != std::string::npos) return line;
  }
  return std::nullopt;
}

std::size_t count_with(const std::vector<TimedLine>& lines, std::string_view part) {
  std::size_t count = 0;
  for (const TimedLine& line : lines) {
    if (line.text.find(part) != std::string::npos) ++count;
  }
  return count;
}

std::string as_text(const std::vector<TimedLine>& lines) {
  std::string text;
  for (const TimedLine& line : lines)
    text += std::to_string(line.at.count()) + ' ' + line.text + '\n';
  return text;
}

constexpr std::string_view kWaitLine = "Too many open files: waiting up to ";

class ShortageStopTest : public ::testing::TestWithParam<LastingShortage> {};

TEST_P(ShortageStopTest, TheCrawlStopsWithinTheLongestWaitOfTheLastingShortage) {
  const LastingShortage& shortage = GetParam();
  if (const auto plan = testing::child_plan()) {
    crawl_until_it_stops(shortage, *plan);
    testing::exit_child();
  }

  testing::TempDir dir;
  testing::HttpServerOptions serving;
  serving.close_after_each_answer = shortage.close_each_answer;
  testing::TestHttpServer site(serving);
  std::string home = "<html><body>";
  for (int page = 0; page < shortage.pages; ++page) {
    const std::string path = "/page/" + std::to_string(page);
    home += "<a href=\"" + path + "\">page</a> ";
    std::string body = "<html><head><title>Page " + std::to_string(page) +
                       "</title></head><body><a href=\"/\">home</a>";
    for (int link = 0; link < shortage.dead_names_per_page; ++link) {
      body += " <a href=\"http://gone" + std::to_string(page) + "-" + std::to_string(link) +
              ".test/\">gone</a>";
    }
    site.route("GET", path,
               testing::Response::html(body + "</body></html>").after(shortage.answer_after));
  }
  site.route("GET", "/",
             testing::Response::html(home + "</body></html>").after(shortage.answer_after));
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
  std::int64_t held_from_ms = 0;
  ended >> succeeded >> returned_ms >> held_from_ms;
  ASSERT_TRUE(ended);
  const std::vector<TimedLine> lines = timed_lines(ended);
  const std::chrono::milliseconds returned(returned_ms);
  const std::chrono::milliseconds held_from(held_from_ms);
  const std::string logged = as_text(lines);

  EXPECT_FALSE(succeeded) << logged;
  EXPECT_NE(logged.find("left unfetched"), std::string::npos) << logged;
  const auto first_wait = first_with(lines, kWaitLine);
  const auto stop = first_with(lines, "none came free within 30 s. Stopping crawl.");
  ASSERT_TRUE(first_wait) << logged;
  ASSERT_TRUE(stop) << logged;
  // One shortage, said once, though it came and went through the bursts.
  EXPECT_EQ(count_with(lines, kWaitLine), 1u) << logged;
  // The bursts stopped nothing: room came between them.
  EXPECT_GE(stop->at, held_from) << logged;
  // Each wait begun later in the lasting shortage ended with the first; the stop came within its
  // wait. With each wait on a clock of its own, the stop came 38 s after the first wait line.
  EXPECT_LE(stop->at, std::max(first_wait->at, held_from) + kLongestWait + kWithinAFewSeconds)
      << logged;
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

INSTANTIATE_TEST_SUITE_P(
    Hosts, ShortageStopTest,
    ::testing::Values(
        // 40 pages, 20 at once, each linking two dead names. Free beside what the test process
        // holds as the crawl starts: the crawl database takes 3, and the 2 left serve the pages
        // and the links' lookups until the host takes them too.
        LastingShortage{.name = "AllButFiveFromTheStart",
                        .stream_for = std::nullopt,
                        .left_free = 5,
                        .keep_taking = false,
                        .take_all_once_a_link_is_dead = true,
                        .pages = 40,
                        .dead_names_per_page = 2,
                        .concurrency = 20,
                        .close_each_answer = false,
                        .answer_after = 0ms},
        // 60 pages, one at a time, each answer after 0.2 s closing its connection, so that the
        // crawl holds nothing it could free once the host holds everything.
        LastingShortage{.name = "EveryOneToTheEndAfterShortBursts",
                        .stream_for = 3000ms,
                        .left_free = 0,
                        .keep_taking = true,
                        .take_all_once_a_link_is_dead = false,
                        .pages = 60,
                        .dead_names_per_page = 0,
                        .concurrency = 1,
                        .close_each_answer = true,
                        .answer_after = 200ms}),
    [](const auto& info) { return std::string(info.param.name); });

// The lines of the two crawls in the child, and the host that holds every descriptor until the
// second crawl has said that it waits (or for a few seconds past its start when it says nothing).
std::mutex successive_mutex;
std::string* successive_lines = nullptr;
bool second_crawl_begun = false;
bool second_wait_said = false;
std::condition_variable successive_changed;

void keep_successive_line(const char* line) {
  {
    std::lock_guard lock(successive_mutex);
    if (successive_lines == nullptr) return;
    *successive_lines += std::string(line) + '\n';
    if (second_crawl_begun && std::string_view(line).find(kWaitLine) != std::string_view::npos) {
      second_wait_said = true;
    }
  }
  successive_changed.notify_all();
}

// The child's part: two crawls one after the other, while the host holds every descriptor from
// the start of the first until the second has waited; the report says whether each claimed
// success, and what each logged and the error it ended with, the first's before a line "--".
void crawl_twice_in_a_shortage(const std::string& plan) {
  std::istringstream fields(plan);
  std::string url, first_db, second_db, report;
  fields >> url >> first_db >> second_db >> report;
  const rlimit limit{kStopLimit, kStopLimit};
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
  std::ofstream out(report);
  std::string first_lines;
  std::string second_lines;
  {
    std::lock_guard lock(successive_mutex);
    successive_lines = &first_lines;
  }
  store_logging_callback(&keep_successive_line);
  testing::DescriptorGrab host(testing::GrabOnce{.keep_taking = true});
  CrawlConfig config = CrawlConfig::with_url(url);
  config.rate_limit = 0;
  config.db_path = first_db;
  const auto first = run_crawl(config, std::nullopt);
  {
    std::lock_guard lock(successive_mutex);
    successive_lines = &second_lines;
    second_crawl_begun = true;
  }
  std::thread gives_back([&host] {
    std::unique_lock lock(successive_mutex);
    successive_changed.wait_for(lock, 5s, [] { return second_wait_said; });
    lock.unlock();
    host.stop();
  });
  config.db_path = second_db;
  const auto second = run_crawl(config, std::nullopt);
  gives_back.join();
  store_logging_callback(nullptr);
  {
    std::lock_guard lock(successive_mutex);
    successive_lines = nullptr;
  }
  if (!first) first_lines += "Ended: " + first.error().message + '\n';
  if (!second) second_lines += "Ended: " + second.error().message + '\n';
  out << static_cast<bool>(first) << ' ' << static_cast<bool>(second) << '\n'
      << first_lines << "--\n"
      << second_lines;
}

// The host holds every descriptor from the start of one crawl, which fails for want of them;
// the next crawl in the same process begins while it still holds them. The next crawl's wait was
// taken for the first's shortage, already said: it waited in silence between "Starting crawl of"
// and "Database initialized".
TEST(SuccessiveCrawlsTest, TheNextCrawlSaysItsOwnFirstWait) {
  if (const auto plan = testing::child_plan()) {
    crawl_twice_in_a_shortage(*plan);
    testing::exit_child();
  }
  testing::TempDir dir;
  testing::TestHttpServer site;
  site.route("GET", "/", testing::Response::html("<html><body><a href=\"/a\">a</a></body></html>"));
  site.route("GET", "/a", testing::Response::html("<html><body>a</body></html>"));
  const std::string report = dir.file("report").string();
  const std::string second_db = dir.file("second.db").string();
  ASSERT_EQ(testing::run_in_child(site.url("/") + ' ' + dir.file("first.db").string() + ' ' +
                                      second_db + ' ' + report,
                                  dir.file("output")),
            0)
      << testing::TempDir::read(dir.file("output"));

  std::istringstream ended(testing::TempDir::read(report));
  bool first = true;
  bool second = false;
  ended >> first >> second;
  ASSERT_TRUE(ended);
  const std::string logged = ended.str();
  const auto parted = logged.find("\n--\n");
  ASSERT_NE(parted, std::string::npos) << logged;
  const std::string first_lines = logged.substr(0, parted);
  const std::string second_lines = logged.substr(parted + 4);
  // The first crawl said its wait, and failed: its database could not be opened.
  EXPECT_FALSE(first) << logged;
  EXPECT_NE(first_lines.find(kWaitLine), std::string::npos) << logged;
  // The second crawl says that it waits, before its database opens, and then crawls the site.
  const auto begun = second_lines.find("Starting crawl of");
  const auto waits = second_lines.find(kWaitLine);
  const auto opened = second_lines.find("Database initialized");
  ASSERT_NE(begun, std::string::npos) << logged;
  ASSERT_NE(opened, std::string::npos) << logged;
  EXPECT_LT(begun, waits) << logged;
  EXPECT_LT(waits, opened) << logged;
  EXPECT_TRUE(second) << logged;
  storage::RawDb raw(second_db);
  EXPECT_EQ(raw.rows("SELECT url FROM pages WHERE crawl_config NOT LIKE '%ai_readiness%'").size(),
            2u)
      << logged;
}

}  // namespace
}  // namespace tarvelin
