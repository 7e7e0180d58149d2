// Shared by the logging tests: a recording host callback, log-file line parsing, and a fixture
// that leaves the process-wide logging state as it found it.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "base/regex.h"
#include "quarnel/log/log_file_setting.h"
#include "quarnel/log/log_sink.h"
#include "support/temp_dir.h"

namespace tarvelin {

// What the host callback received. Callback calls are serialised by the library, but the test
// thread reads the lines too, so they sit behind a mutex of their own.
struct Received {
  std::mutex mutex;
  std::vector<std::string> lines;
};

inline Received& received() {
  static Received r;
  return r;
}

inline void record_line(const char* message) {
  std::lock_guard lock(received().mutex);
  received().lines.emplace_back(message);
}

inline std::vector<std::string> received_lines() {
  std::lock_guard lock(received().mutex);
  return received().lines;
}

inline std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A log-file line "2026-12-13 14:05:09 [WARN] target: message" without its time stamp, as
// "[WARN] target: message".
inline std::string file_line_rest(const std::string& line) {
  static const base::Regex& pattern = base::Regex::builtin(
      R"(^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} \[(ERROR|WARN|INFO)\] ([^ ]+): (.*)$)");
  const auto match = pattern.captures(line);
  if (!match) return "<malformed: " + line + ">";
  // Appended piece by piece: GCC 12 warns (-Wrestrict, wrongly) on "[" + std::string(...).
  std::string rest = "[";
  rest.append(match->group(1)->text).append("] ");
  rest.append(match->group(2)->text).append(": ");
  rest.append(match->group(3)->text);
  return rest;
}

// Every test starts with the recording callback and no log file, and ends with the callback
// removed and the log file closed.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      std::lock_guard lock(received().mutex);
      received().lines.clear();
    }
    store_logging_callback(&record_line);
  }

  void TearDown() override {
    store_logging_callback(nullptr);
    set_log_file("");
  }

  std::string open_file(const std::string& name) {
    const std::string path = dir_.file(name).string();
    EXPECT_TRUE(set_log_file(path));
    return path;
  }

  testing::TempDir dir_;
};

}  // namespace tarvelin
