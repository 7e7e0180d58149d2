/*
 * Logs messages by catalogue key and checks what arrives at the two destinations, the host
 * callback and the log file. The callback gets the bare text as a C string, while the file line
 * carries a prefix with level and target. The LogTest fixture opens the file and hands back the
 * received lines, which the replacement callbacks below also store through LogLines::record. Later
 * tests call the logger from inside a callback and from many threads at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "quarnel/i18n/keyed_log.h"
#include "support/log_lines.h"

namespace tarvelin {
namespace {

using testing::TempDir;

TEST_F(LogTest, KeyedLineReachesCallbackAndFileWithTheKeyedTarget) {
  const std::string path = open_file("run.log");
  log_warn_with("log.page_limit_reached", {{"limit", "50"}});

  const std::string text = "Page limit reached (50 pages). Stopping crawl.";
  EXPECT_EQ(received_lines(), std::vector<std::string>{text});
  const std::string content = TempDir::read(path);
  ASSERT_FALSE(content.empty());
  EXPECT_EQ(content.back(), '\n');
  // The line must end in a bare '\n', with no carriage return anywhere in the file.
  EXPECT_EQ(content.find('\r'), std::string::npos);
  const auto lines = split_lines(content);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(file_line_rest(lines[0]), "[WARN] tarvelin_lib::quarnel::log: " + text);
}

TEST_F(LogTest, KeyedLinesReachTheCallbackWithoutALogFile) {
  log_info("log.no_effective_page_limit");
  log_error_with("log.crawl_failed_in_run_crawl", {{"error", "boom"}});
  EXPECT_EQ(received_lines(), (std::vector<std::string>{"No effective page limit set",
                                                        "Crawl failed in run_crawl: boom"}));
}

TEST_F(LogTest, LineBreakInAMessageKeepsOneCallbackCallAndOnePrefix) {
  const std::string path = open_file("multi.log");
  log_info_with("log.fetching_url", {{"url", "first\nsecond"}});

  EXPECT_EQ(received_lines(), std::vector<std::string>{"Fetching URL: first\nsecond"});
  const auto lines = split_lines(TempDir::read(path));
  // The message is written as it is, so its line break makes two physical lines. Only the first
  // has a prefix, and a reader of the file has to expect lines without one.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(file_line_rest(lines[0]), "[INFO] tarvelin_lib::quarnel::log: Fetching URL: first");
  EXPECT_EQ(lines[1], "second");
}

TEST_F(LogTest, ColourMarkersTravelAsPlainCharacters) {
  const std::string path = open_file("colour.log");
  log_info("log.crawl_completed");

  // In this literal the marker is a backslash followed by x1b, as plain characters. The last check
  // below looks for the real escape byte, which must not appear.
  const std::string text = "\\x1b[92mCrawl completed successfully!\\x1b[0m";
  EXPECT_EQ(received_lines(), std::vector<std::string>{text});
  const std::string content = TempDir::read(path);
  EXPECT_NE(content.find(text), std::string::npos);
  EXPECT_EQ(content.find('\x1b'), std::string::npos);
}

TEST_F(LogTest, RemovedCallbackLeavesKeyedLinesToTheFile) {
  const std::string path = open_file("nocallback.log");
  // A null pointer removes the callback, and logging then goes on with the file alone.
  store_logging_callback(nullptr);
  log_info("log.crawler_created");

  EXPECT_TRUE(received_lines().empty());
  const auto lines = split_lines(TempDir::read(path));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(file_line_rest(lines[0]),
            "[INFO] tarvelin_lib::quarnel::log: Crawler created successfully");
}

TEST_F(LogTest, NulByteEndsTheCallbackTextButNotTheFileLine) {
  const std::string path = open_file("nul.log");
  // The length is given because a view made from the pointer alone would stop at the zero byte and
  // hold just "a".
  log_info_with("log.fetching_url", {{"url", std::string_view("a\0b", 3)}});
  log_info("log.crawler_created");

  EXPECT_EQ(received_lines(),
            (std::vector<std::string>{"Fetching URL: a", "Crawler created successfully"}));
  const std::string content = TempDir::read(path);
  // The zero byte is added as a single character, since a literal converted to a string would end
  // at it.
  EXPECT_NE(content.find(std::string("Fetching URL: a") + '\0' + "b\n"), std::string::npos);
}

// Stores the outer message before logging again, so the order of received lines is known. If the
// nested line were delivered too, this function would call itself without end.
void log_from_inside(const char* message) {
  LogLines::record(message);
  log_info("log.crawler_created");
}

TEST_F(LogTest, CallbackThatLogsDoesNotDeadlockAndItsLineIsDropped) {
  const std::string path = open_file("nested.log");
  store_logging_callback(&log_from_inside);
  log_info("log.no_effective_page_limit");

  EXPECT_EQ(received_lines(), std::vector<std::string>{"No effective page limit set"});
  // The file is not the callback: the nested line still reaches it, after the outer one.
  const auto lines = split_lines(TempDir::read(path));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(file_line_rest(lines[0]),
            "[INFO] tarvelin_lib::quarnel::log: No effective page limit set");
  EXPECT_EQ(file_line_rest(lines[1]),
            "[INFO] tarvelin_lib::quarnel::log: Crawler created successfully");

  // Logging works as before once the nested call is over.
  store_logging_callback(&LogLines::record);
  log_info("log.crawler_created");
  EXPECT_EQ(received_lines().back(), "Crawler created successfully");
}

// Changes the callback while it is being called. That can work only if the logger does not hold,
// during the call, a plain lock that storing a callback also needs.
void remove_itself(const char* message) {
  LogLines::record(message);
  store_logging_callback(nullptr);
}

TEST_F(LogTest, CallbackThatReplacesTheCallbackDoesNotDeadlock) {
  store_logging_callback(&remove_itself);
  log_info("log.no_effective_page_limit");
  // Sent after the callback removed itself, so it must not be received.
  log_info("log.crawler_created");
  EXPECT_EQ(received_lines(), std::vector<std::string>{"No effective page limit set"});
}

std::atomic<int> g_in_flight{0};
std::atomic<bool> g_overlapped{false};

void count_concurrency(const char* message) {
  // fetch_add returns the value from before the addition, so anything but 0 means another thread
  // is inside the callback at this moment.
  if (g_in_flight.fetch_add(1) != 0) g_overlapped = true;
  LogLines::record(message);
  // Gives other threads a chance to run while the counter is raised, which makes overlapping calls
  // more likely to show.
  std::this_thread::yield();
  g_in_flight.fetch_sub(1);
}

TEST_F(LogTest, EightThreadsLoggingAtOnceKeepEveryLineWhole) {
  constexpr int kThreads = 8;
  constexpr int kLinesPerThread = 250;
  const std::string path = open_file("threads.log");
  store_logging_callback(&count_concurrency);

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int n = 0; n < kLinesPerThread; ++n) {
        // Thread and line number make each message unique, and the long tail makes it more likely
        // that mixed writes would be noticed.
        const std::string url = "https://example.com/" + std::to_string(t) + "/" +
                                std::to_string(n) + "/" + std::string(200, 'x');
        log_info_with("log.fetching_url", {{"url", url}});
      }
    });
  }
  for (auto& thread : threads) thread.join();

  EXPECT_FALSE(g_overlapped);
  // Sets are compared because the order of lines from different threads is not fixed.
  std::set<std::string> expected;
  for (int t = 0; t < kThreads; ++t) {
    for (int n = 0; n < kLinesPerThread; ++n) {
      expected.insert("[INFO] tarvelin_lib::quarnel::log: Fetching URL: https://example.com/" +
                      std::to_string(t) + "/" + std::to_string(n) + "/" + std::string(200, 'x'));
    }
  }
  const auto lines = split_lines(TempDir::read(path));
  // A set hides duplicates, so the plain line count is checked as well: 8 threads with 250 lines
  // each give 2000.
  EXPECT_EQ(lines.size(), expected.size());
  std::set<std::string> written;
  for (const std::string& line : lines) written.insert(file_line_rest(line));
  EXPECT_EQ(written, expected);
  EXPECT_EQ(received_lines().size(), static_cast<std::size_t>(kThreads * kLinesPerThread));
}

}  // namespace
}  // namespace tarvelin
