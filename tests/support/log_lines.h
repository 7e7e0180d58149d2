// Records the keyed log lines that reach the host callback during a test.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "quarnel/log/log_sink.h"

namespace tarvelin {

class LogLines {
 public:
  LogLines() {
    clear();
    store_logging_callback(&record);
  }
  ~LogLines() { store_logging_callback(nullptr); }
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

 private:
  struct State {
    std::mutex mutex;
    std::vector<std::string> lines;
  };
  static State& state() {
    static State s;
    return s;
  }
  static void record(const char* message) {
    std::lock_guard lock(state().mutex);
    state().lines.emplace_back(message);
  }
};

}  // namespace tarvelin
