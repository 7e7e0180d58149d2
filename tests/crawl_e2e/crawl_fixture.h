// Shared by the crawl tests that drive the library through its C interface, as a host does:
// a recording logging callback, configurations released with crawl_free, the crawl database
// file the crawl writes, and a loopback site.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "storage/crawl_db_fixture.h"
#include "support/http_server.h"
#include "support/temp_dir.h"
#include "tarvelin_lib.h"

namespace tarvelin::e2e {

struct ConfigDeleter {
  void operator()(CrawlConfig* config) const { crawl_free(config); }
};
using ConfigPtr = std::unique_ptr<CrawlConfig, ConfigDeleter>;

// What the host callback received, in order.
class HostLines {
 public:
  static void record(const char* message) {
    std::lock_guard lock(mutex());
    lines().emplace_back(message);
  }
  static std::vector<std::string> take() {
    std::lock_guard lock(mutex());
    return std::exchange(lines(), {});
  }

 private:
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<std::string>& lines() {
    static std::vector<std::string> l;
    return l;
  }
};

// The colour markers of the library's texts, written out as the host receives them.
inline std::string green(const std::string& text) { return "\\x1b[92m" + text + "\\x1b[0m"; }
inline std::string red(const std::string& text) { return "\\x1b[91m" + text + "\\x1b[0m"; }

class CrawlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The field-data step reads the key from the process; no test here has one.
    unsetenv("CRUX_API_KEY");
    HostLines::take();
    set_logging_callback(&HostLines::record);
  }
  void TearDown() override {
    set_logging_callback(nullptr);
    set_log_file("");
  }

  // A configuration for `url` that writes this test's database and dispatches without delay.
  ConfigPtr config_for(const std::string& url) const {
    ConfigPtr config(crawl_config_new(url.c_str()));
    crawl_config_set_db_path(config.get(), db_path().c_str());
    crawl_config_set_rate_limit(config.get(), 0);
    return config;
  }

  // Crawls and hands back the lines the callback received meanwhile.
  std::vector<std::string> crawl_lines(const ConfigPtr& config) {
    HostLines::take();
    crawl(config.get());
    return HostLines::take();
  }

  std::string db_path() const { return dir_.file("crawl.db").string(); }
  storage::RawDb db() const { return storage::RawDb(db_path()); }

  testing::TempDir dir_;
  testing::TestHttpServer site_;
};

}  // namespace tarvelin::e2e
