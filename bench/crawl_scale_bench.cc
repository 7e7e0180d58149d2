// Memory of a long crawl: a generated loopback site of 100,000 pages of about 12 KB, shaped
// like a documentation site: sections of 100 pages, each page with a navigation bar of the 20
// first section indexes, a sidebar listing every page of its section, the next page and five
// pages anywhere in the site. Crawled whole with 20 request slots and no delay. While it runs,
// the crawl process's resident memory is sampled against the number of pages stored; reports
// the resident memory when 10,000, 50,000 and 100,000 pages are stored, the peak at the end,
// and the growth per page between 10,000 pages and the end ("bytes_per_page"). Takes several
// minutes.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "crawl_logic/crawl_run.h"
#include "process_memory.h"
#include "quarnel/config/crawl_config.h"
#include "site_process.h"

namespace {

using namespace tarvelin;

constexpr int kPages = 100'000;
constexpr int kSectionPages = 100;
constexpr int kNavigationLinks = 20;
constexpr int kRandomLinks = 5;
constexpr std::array<int, 3> kMarks = {10'000, 50'000, 100'000};

std::string page_path(int index) { return "/p/" + std::to_string(index); }

std::string link(int index, std::string_view text) {
  return "<a href=\"" + page_path(index) + "\">" + std::string(text) + " " + std::to_string(index) +
         "</a> ";
}

std::string page_html(int index) {
  std::uint64_t state = static_cast<std::uint64_t>(index) * 0x9E3779B97F4A7C15ull + 1;
  const auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  std::string html =
      "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Topic " +
      std::to_string(index) +
      " of the generated manual</title><meta name=\"description\" content=\"The "
      "generated manual's page on topic " +
      std::to_string(index) + ".\"></head><body><nav>";
  for (int i = 0; i < kNavigationLinks; ++i) html += link(i * kSectionPages, "Section");
  html += "</nav><aside>";
  const int section = index - index % kSectionPages;
  for (int i = section; i < section + kSectionPages && i < kPages; ++i) html += link(i, "Topic");
  html += "</aside><main><h1>Topic " + std::to_string(index) + "</h1>";
  if (index + 1 < kPages) html += link(index + 1, "Next");
  for (int i = 0; i < kRandomLinks; ++i)
    html += link(static_cast<int>(next() % kPages), "See also");
  for (int paragraph = 0; paragraph < 8; ++paragraph) {
    html +=
        "<p>This paragraph explains one more part of the topic in plain words, so that the "
        "reader who came here from the index finds what the page promises. It goes on for a "
        "while, as manuals do, with a sentence or two more than it needs.</p>";
  }
  return html + "</main></body></html>";
}

std::optional<std::string> site_page(std::string_view path) {
  if (!path.starts_with("/p/")) return std::nullopt;
  const int index = std::atoi(std::string(path.substr(3)).c_str());
  if (index < 0 || index >= kPages || path != page_path(index)) return std::nullopt;
  return page_html(index);
}

// The highest page row id in the database: the pages stored so far (nothing else is stored
// on this site).
std::int64_t stored_rows(sqlite3* db) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT max(id) FROM pages", -1, &statement, nullptr) != SQLITE_OK) {
    return 0;
  }
  std::int64_t rows = 0;
  if (sqlite3_step(statement) == SQLITE_ROW) rows = sqlite3_column_int64(statement, 0);
  sqlite3_finalize(statement);
  return rows;
}

// Samples the resident memory at each mark while the crawl runs.
class MemorySampler {
 public:
  explicit MemorySampler(std::string db_path) : db_path_(std::move(db_path)) {
    thread_ = std::thread([this] { run(); });
  }
  ~MemorySampler() { stop(); }

  void stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
  }
  const std::array<double, kMarks.size()>& at_marks() const { return at_marks_; }

 private:
  void run() {
    sqlite3* db = nullptr;
    std::size_t mark = 0;
    while (!stopping_ && mark < kMarks.size()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      if (db == nullptr &&
          sqlite3_open_v2(db_path_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        db = nullptr;
        continue;
      }
      const std::int64_t rows = stored_rows(db);
      while (mark < kMarks.size() && rows >= kMarks[mark])
        at_marks_[mark++] = bench::resident_mib();
    }
    sqlite3_close(db);
  }

  std::string db_path_;
  std::array<double, kMarks.size()> at_marks_{};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

void BM_CrawlLargeSite(benchmark::State& state) {
  const bench::SiteProcess site(site_page);
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("tarvelin-scale-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string db_path = (folder / "crawl.db").string();

  std::array<double, kMarks.size()> at_marks{};
  const double before = bench::resident_mib();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    CrawlConfig config = CrawlConfig::with_url(site.url(page_path(0)));
    config.rate_limit = 0;
    config.concurrent_requests = 20;
    config.db_path = db_path;
    MemorySampler sampler(db_path);
    auto result = run_crawl(config, std::nullopt);
    sampler.stop();
    at_marks = sampler.at_marks();
    if (!result) state.SkipWithError(result.error().message.c_str());
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double end = bench::resident_mib();
  std::filesystem::remove_all(folder);

  state.counters["rss_before_MiB"] = before;
  for (std::size_t i = 0; i < kMarks.size(); ++i) {
    state.counters["rss_at_" + std::to_string(kMarks[i] / 1000) + "k_MiB"] = at_marks[i];
  }
  state.counters["rss_after_MiB"] = end;
  state.counters["peak_rss_MiB"] = bench::peak_rss_mib();
  state.counters["bytes_per_page"] =
      (at_marks.back() - at_marks.front()) * 1024 * 1024 / (kMarks.back() - kMarks.front());
  state.counters["pages_per_s"] = kPages / seconds;
}
BENCHMARK(BM_CrawlLargeSite)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
