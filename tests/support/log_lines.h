// The recorder of host log lines shared by the tests, log-file line parsing, and a fixture that
// leaves the process-wide logging state as it found it.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/regex.h"
#include "quarnel/log/log_file_setting.h"
#include "quarnel/log/log_sink.h"
#include "support/temp_dir.h"

namespace tarvelin {

// Records the lines that reach the host callback while it lives. Callback calls are serialised
// by the library, but the test thread reads the lines too, so they sit behind a mutex of their
// own. A test that calls the shared library's exports installs the recorder through the
// library's own `set_logging_callback`: the core linked into the test has a callback slot of
// its own.
class LogLines {
 public:
  using Install = void (*)(LogCallback);

  explicit LogLines(Install install = &store_logging_callback) : install_(install) {
    clear();
    install_(&record);
  }
  ~LogLines() { install_(nullptr); }
  LogLines(const LogLines&) = delete;
  LogLines& operator=(const LogLines&) = delete;

  std::vector<std::string> lines() const {
    std::lock_guard lock(state().mutex);
    return state().lines;
  }
  void clear() {
    std::lock_guard lock(state().mutex);
    state().lines.clear();
  }

  // The callback itself, for test callbacks that record and then do more.
  static void record(const char* message) {
    std::lock_guard lock(state().mutex);
    state().lines.emplace_back(message);
  }

 private:
  struct State {
    std::mutex mutex;
    std::vector<std::string> lines;
  };
  Install install_;
  static State& state() {
    static State s;
    return s;
  }
};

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

// The messages of the log file's records under `target`, without time stamp, level and target,
// in order.
inline std::vector<std::string> log_records(const std::string& log_file, std::string_view target) {
  std::vector<std::string> found;
  const std::string marker = std::string(target) + ": ";
  for (const std::string& line : split_lines(testing::TempDir::read(log_file))) {
    if (const auto at = line.find(marker); at != std::string::npos) {
      found.push_back(line.substr(at + marker.size()));
    }
  }
  return found;
}

// Every test starts with the recorder on the host callback and no log file, and ends with the
// log file closed and the callback removed.
class LogTest : public ::testing::Test {
 protected:
  void TearDown() override { set_log_file_setting(""); }

  std::vector<std::string> received_lines() const { return host_.lines(); }

  std::string open_file(const std::string& name) {
    const std::string path = dir_.file(name).string();
    EXPECT_TRUE(set_log_file_setting(path));
    return path;
  }

  LogLines host_;
  testing::TempDir dir_;
};

}  // namespace tarvelin
