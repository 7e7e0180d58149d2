// What a crawl test logged: the keyed lines that reached the host callback, and the plain
// records of the log file under the URL loop's target.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "quarnel/crawler/per_url_task.h"
#include "quarnel/log/log_file_setting.h"
#include "support/log_lines.h"
#include "support/temp_dir.h"

namespace tarvelin::crawler {

class CrawlLog {
 public:
  CrawlLog() { set_log_file_setting(dir_.file("crawl.log").string()); }
  ~CrawlLog() { set_log_file_setting(""); }
  CrawlLog(const CrawlLog&) = delete;
  CrawlLog& operator=(const CrawlLog&) = delete;

  std::vector<std::string> host_lines() const { return host_.lines(); }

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
  LogLines host_;
  testing::TempDir dir_;
};

}  // namespace tarvelin::crawler
