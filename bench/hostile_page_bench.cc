// What one hostile page costs a crawl: the page is crawled alone (page limit 1, full audit
// profile) from a loopback site, and the benchmark reports what the crawl database holds for it
// besides its HTML (its "complete_analysis" and "warnings" outputs and the outgoing links of
// its row, with the AI-readiness pseudo-page's few hundred bytes) against the bound of four
// times the page plus 1 MiB, and the crawling process's peak resident memory.
//
// The pages are those a fuzzed crawl stored some ninety times over: one JSON-LD "@graph" of
// 10,000 or 40,000 bare products, and 80 graphs of 2,000 products with a name and a price. Run
// one page per process for its own peak (--benchmark_filter=BM_CrawlHostilePage/page:0/), as
// bench/hostile_pages.sh does. The site is served by a child process, so the figures hold the
// crawl alone.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "crawl_logic/crawl_run.h"
#include "process_memory.h"
#include "quarnel/config/crawl_config.h"
#include "site_process.h"

namespace {

using namespace tarvelin;

constexpr double kMiB = 1024.0 * 1024.0;

std::string graph(std::size_t items, std::size_t first, bool named) {
  std::string html = R"(<script type="application/ld+json">{"@graph":[)";
  for (std::size_t i = 0; i < items; ++i) {
    if (i > 0) html += ',';
    html += R"({"@type":"Product")";
    if (named) {
      html += R"(,"name":"Product )";
      html += std::to_string(first + i);
      html += R"(","price":"9.99")";
    }
    html += '}';
  }
  return html + "]}</script>";
}

std::string hostile_page(int page) {
  std::string html = "<!DOCTYPE html><html><head><title>Products</title></head><body>";
  switch (page) {
    case 0:
      html += graph(10'000, 0, false);
      break;
    case 1:
      html += graph(40'000, 0, false);
      break;
    default:
      for (std::size_t block = 0; block < 80; ++block) html += graph(2'000, block * 2'000, true);
      break;
  }
  return html + "</body></html>";
}

// The bytes the session's rows hold besides their HTML.
std::int64_t stored_bytes(const std::filesystem::path& db) {
  sqlite3* handle = nullptr;
  if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(handle);
    return -1;
  }
  sqlite3_stmt* statement = nullptr;
  std::int64_t bytes = -1;
  if (sqlite3_prepare_v2(handle,
                         "SELECT (SELECT COALESCE(SUM(LENGTH(outgoing_links)), 0) FROM pages) + "
                         "(SELECT COALESCE(SUM(LENGTH(output_data)), 0) FROM analyzer_outputs)",
                         -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW) {
    bytes = sqlite3_column_int64(statement, 0);
  }
  sqlite3_finalize(statement);
  sqlite3_close(handle);
  return bytes;
}

void BM_CrawlHostilePage(benchmark::State& state) {
  const std::string html = hostile_page(static_cast<int>(state.range(0)));
  const bench::SiteProcess site([&html](std::string_view path) -> std::optional<std::string> {
    if (path == "/") return html;
    return std::nullopt;
  });
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("tarvelin-hostile-bench-" + std::to_string(getpid()));
  std::int64_t stored = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    state.ResumeTiming();
    CrawlConfig config = CrawlConfig::with_url(site.url("/"));
    config.rate_limit = 0;
    config.max_pages = 1;
    config.db_path = (folder / "crawl.db").string();
    auto result = run_crawl(config, std::nullopt);
    if (!result) state.SkipWithError(result.error().message.c_str());
    state.PauseTiming();
    stored = stored_bytes(folder / "crawl.db");
    state.ResumeTiming();
  }
  std::filesystem::remove_all(folder);

  const double page = static_cast<double>(html.size());
  state.counters["page_MB"] = page / 1e6;
  state.counters["stored_MB"] = static_cast<double>(stored) / 1e6;
  state.counters["stored_per_page_byte"] = static_cast<double>(stored) / page;
  state.counters["bound_MB"] = (4 * page + kMiB) / 1e6;
  state.counters["peak_rss_MiB"] = bench::peak_rss_mib();
}
BENCHMARK(BM_CrawlHostilePage)
    ->ArgName("page")
    ->DenseRange(0, 2)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
