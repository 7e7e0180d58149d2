// A request crawl of a loopback site: a crawler and a crawl database session on a temporary
// file, the URL loop run over seeded URLs, and a connection of its own to read what was stored.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "crawl_log.h"
#include "quarnel/crawler/request_crawler.h"
#include "quarnel/crawler/session_storage.h"
#include "quarnel/crawler/url_loop.h"
#include "storage/crawl_db_fixture.h"
#include "support/http_server.h"
#include "support/temp_dir.h"

namespace tarvelin::crawler {

// Short enough to keep a test that waits for one quick; long enough for any loopback answer.
inline constexpr std::chrono::milliseconds kTestTimeout{1500};

class CrawlSiteTest : public ::testing::Test {
 protected:
  CrawlConfig config() const {
    CrawlConfig config = CrawlConfig::with_url(site_.url("/"));
    config.rate_limit = 0;
    config.concurrent_requests = 4;
    return config;
  }

  // Builds the crawler, opens its session and sets the base domain to the site's.
  void start(const CrawlConfig& config, bool with_session = true) {
    crawler_.emplace(config, CategoryFilter(AuditProfile::kFull),
                     RequestCrawlerSeams{request_timeout_, nullptr});
    CrawlerState& state = crawler_->state();
    if (with_session) {
      const SessionSettings settings{config.max_pages, config.concurrent_requests,
                                     config.rate_limit, config.disable_external_links,
                                     config.segments};
      auto started = start_session_storage(state.session, settings, config.url, db_path());
      ASSERT_TRUE(started) << started.error().message();
      session_id_ = *state.session.session_id->get();
    }
    state.base_domain->put(*url_host_port(site_.base_url()));
  }

  // Seeds the stack (the last URL is crawled first) and runs the loop to its end.
  void crawl(const std::vector<std::string>& urls) {
    CrawlerState& state = crawler_->state();
    {
      auto stack = state.url_stack->write();
      for (const std::string& url : urls) stack->push_back(url);
    }
    auto client = crawler_->guard_setup_error();
    ASSERT_TRUE(client);
    process_url_stack(*crawler_, *client, UrlLoopSeams{request_timeout_, nullptr});
  }

  // Crawls from `url` one request at a time, so that pages are taken in the stack's order.
  void crawl_one_at_a_time(const std::string& url) {
    CrawlConfig sequential = config();
    sequential.concurrent_requests = 1;
    start(sequential);
    crawl({url});
  }

  std::string db_path() const { return dir_.file("crawl.db").string(); }

  // Every stored page of the session: url, status, html, response headers, redirect target,
  // outgoing links.
  std::vector<std::vector<std::optional<std::string>>> pages() {
    storage::RawDb db(db_path());
    return db.rows(
        "SELECT url, status_code, html_content, response_headers, redirected_to, outgoing_links "
        "FROM pages ORDER BY id");
  }

  // The URLs of the stored pages, in the order they were stored.
  std::vector<std::string> stored_urls() {
    std::vector<std::string> urls;
    for (const auto& row : pages()) urls.push_back(row[0].value_or(""));
    return urls;
  }

  // The names of the page's outputs, in byte order.
  std::vector<std::string> outputs_of(const std::string& url) {
    storage::RawDb db(db_path());
    std::vector<std::string> names;
    for (const auto& row :
         db.rows("SELECT analyzer_name FROM analyzer_outputs JOIN pages ON pages.id = page_id "
                 "WHERE pages.url = '" +
                 url + "' ORDER BY analyzer_name")) {
      names.push_back(row[0].value_or(""));
    }
    return names;
  }

  std::string output_of(const std::string& url, const std::string& name) {
    storage::RawDb db(db_path());
    return db.scalar(
        "SELECT output_data FROM analyzer_outputs JOIN pages ON pages.id = page_id "
        "WHERE pages.url = '" +
        url + "' AND analyzer_name = '" + name + "'");
  }

  // The arrival times of the requests with this method, in order.
  std::vector<std::chrono::steady_clock::time_point> arrivals(const std::string& method) const {
    std::vector<std::chrono::steady_clock::time_point> times;
    for (const auto& request : site_.requests()) {
      if (request.method == method) times.push_back(request.arrival);
    }
    return times;
  }

  std::vector<std::string> requested(const std::string& method) const {
    std::vector<std::string> paths;
    for (const auto& request : site_.requests()) {
      if (request.method == method) paths.push_back(request.path);
    }
    return paths;
  }

  // The whole of each page request, HEAD and GET.
  std::chrono::milliseconds request_timeout_ = kTestTimeout;
  CrawlLog log_;
  testing::TempDir dir_;
  testing::TestHttpServer site_;
  std::optional<RequestCrawler> crawler_;
  std::string session_id_;
};

}  // namespace tarvelin::crawler
