/*
 * Drives the file side of logging: records go in through log_record, and the lines are read back
 * from disk and compared without their time stamps. The lines recorded by the fixture's callback
 * show what reached the host instead. The open log file and LOG_FILE belong to the whole process,
 * so a test that logs opens its file first, and the fixture closes it afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "quarnel/log/log_facade.h"
#include "support/log_lines.h"

namespace tarvelin {
namespace {

using testing::TempDir;

TEST_F(LogTest, PlainRecordsReachOnlyTheFileAndOnlyAtInfoOrAbove) {
  const std::string path = open_file("plain.log");
  log_record(LogLevel::kError, "tarvelin_lib::ffi::config", "CrawlConfig is null");
  log_record(LogLevel::kWarn, "tarvelin_lib::quarnel::net_guard", "refused");
  log_record(LogLevel::kInfo, "tarvelin_lib::crawl_logic", "Using RequestCrawler");
  // Debug and trace lie below the file's threshold, so five records leave three lines.
  log_record(LogLevel::kDebug, "tarvelin_lib::crawl_logic", "debug detail");
  log_record(LogLevel::kTrace, "tarvelin_lib::crawl_logic", "trace detail");

  EXPECT_TRUE(received_lines().empty());
  const auto lines = split_lines(TempDir::read(path));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(file_line_rest(lines[0]), "[ERROR] tarvelin_lib::ffi::config: CrawlConfig is null");
  EXPECT_EQ(file_line_rest(lines[1]), "[WARN] tarvelin_lib::quarnel::net_guard: refused");
  EXPECT_EQ(file_line_rest(lines[2]), "[INFO] tarvelin_lib::crawl_logic: Using RequestCrawler");
}

TEST_F(LogTest, FailedOpenReportsToTheCallbackAndKeepsTheOpenFile) {
  const std::string kept = open_file("kept.log");
  // The folder in between does not exist, so the open fails with error 2, the text expected below.
  const std::string missing = (dir_.path() / "no-such-folder" / "x.log").string();

  EXPECT_FALSE(set_log_file_setting(missing));
  EXPECT_EQ(received_lines(), std::vector<std::string>{"Could not open log file " + missing +
                                                       ": No such file or directory (os error 2)"});
  // The variable takes the new path even though the open failed, so after a failure it can differ
  // from the file still in use.
  const char* variable = std::getenv("LOG_FILE");
  ASSERT_NE(variable, nullptr);
  EXPECT_EQ(std::string(variable), missing);

  log_record(LogLevel::kInfo, "tarvelin_lib::crawl_logic", "still here");
  const auto lines = split_lines(TempDir::read(kept));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(file_line_rest(lines[0]), "[INFO] tarvelin_lib::crawl_logic: still here");
}

TEST_F(LogTest, OpeningAFolderFails) {
  EXPECT_FALSE(set_log_file_setting(dir_.path().string()));
  ASSERT_EQ(received_lines().size(), 1u);
  // rfind from position 0 can match only at the start, which makes this a prefix test; the
  // system's reason after the colon is left open.
  EXPECT_EQ(received_lines()[0].rfind("Could not open log file " + dir_.path().string() + ": ", 0),
            0u);
}

TEST_F(LogTest, EmptyPathClosesTheFileAndRemovesTheVariable) {
  const std::string path = open_file("closed.log");
  log_record(LogLevel::kInfo, "tarvelin_lib::crawl_logic", "before");
  // Closing counts as success, hence true. With no file open, the "after" record is dropped.
  EXPECT_TRUE(set_log_file_setting(""));
  EXPECT_EQ(std::getenv("LOG_FILE"), nullptr);
  log_record(LogLevel::kInfo, "tarvelin_lib::crawl_logic", "after");

  const auto lines = split_lines(TempDir::read(path));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(file_line_rest(lines[0]), "[INFO] tarvelin_lib::crawl_logic: before");
}

TEST_F(LogTest, ReopeningAppendsAfterExistingContent) {
  const std::string path = dir_.write("existing.log", "older line\n").string();
  EXPECT_TRUE(set_log_file_setting(path));
  log_record(LogLevel::kInfo, "tarvelin_lib::crawl_logic", "one");
  // Setting the path that is already open must not truncate it: "older line" has to survive the
  // first open and "one" the second.
  EXPECT_TRUE(set_log_file_setting(path));
  log_record(LogLevel::kInfo, "tarvelin_lib::crawl_logic", "two");

  const auto lines = split_lines(TempDir::read(path));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "older line");
  EXPECT_EQ(file_line_rest(lines[1]), "[INFO] tarvelin_lib::crawl_logic: one");
  EXPECT_EQ(file_line_rest(lines[2]), "[INFO] tarvelin_lib::crawl_logic: two");
}

TEST_F(LogTest, SwitchingFilesSendsLaterLinesToTheNewFileOnly) {
  const std::string first = open_file("first.log");
  log_record(LogLevel::kWarn, "tarvelin_lib::crawl_logic", "to first");
  const std::string second = open_file("second.log");
  log_record(LogLevel::kWarn, "tarvelin_lib::crawl_logic", "to second");

  // Still one line: the switch must not leave the first file receiving copies.
  EXPECT_EQ(split_lines(TempDir::read(first)).size(), 1u);
  const auto lines = split_lines(TempDir::read(second));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(file_line_rest(lines[0]), "[WARN] tarvelin_lib::crawl_logic: to second");
}

}  // namespace
}  // namespace tarvelin
