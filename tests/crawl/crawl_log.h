// What a crawl test logged: the keyed lines that reached the host callback, and the plain
// records of the log file under the URL loop's target.
#pragma once

#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "quarnel/crawler/per_url_task.h"
#include "quarnel/log/log_file_setting.h"
#include "quarnel/log/log_sink.h"
#include "support/temp_dir.h"

namespace tarvelin::crawler {

class CrawlLog {
 public:
  CrawlLog() {
    {
      std::lock_guard lock(state().mutex);
      state().lines.clear();
    }
    store_logging_callback(&record);
    set_log_file(dir_.file("crawl.log").string());
  }
  ~CrawlLog() {
    set_log_file("");
    store_logging_callback(nullptr);
  }
  CrawlLog(const CrawlLog&) = delete;
  CrawlLog& operator=(const CrawlLog&) = delete;

  std::vector<std::string> host_lines() const {
    std::lock_guard lock(state().mutex);
    return state().lines;
  }

  // The messages of the plain records written under the URL loop's target.
  std::vector<std::string> loop_records() const {
    std::vector<std::string> records;
    std::istringstream in(testing::TempDir::read(dir_.file("crawl.log")));
    const std::string marker = std::string(kUrlProcessingLogTarget) + ": ";
    for (std::string line; std::getline(in, line);) {
      if (const auto at = line.find(marker); at != std::string::npos) {
        records.push_back(line.substr(at + marker.size()));
      }
    }
    return records;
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

  testing::TempDir dir_;
};

}  // namespace tarvelin::crawler
