// Memory of a crawl whose pages hold a great many links: a start page links to 1 or 4 pages of
// about 10 MB, each with some 505,000 links to pages of the site, which are crawled at once.
// The page limit stops the crawl after them. Reports the crawl process's peak resident memory,
// its growth over the resident memory before the crawl, and that growth per link of the
// link-heavy pages ("bytes_per_link").
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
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

constexpr std::size_t kHeavyPageBytes = 10 * 1000 * 1000;

// A link per 17 bytes or so: "<a href=/x/K/N>" with N counting up.
std::string heavy_page(int page, std::size_t& links) {
  std::string html =
      "<!DOCTYPE html><html><head><title>Links " + std::to_string(page) + "</title></head><body>";
  links = 0;
  const std::string prefix = "<a href=/x/" + std::to_string(page) + "/";
  while (html.size() < kHeavyPageBytes) {
    html += prefix;
    html += std::to_string(links++);
    html += '>';
  }
  return html + "</body></html>";
}

std::optional<std::string> site_page(std::string_view path, int heavy_pages) {
  if (path == "/") {
    std::string html = "<html><head><title>Start</title></head><body>";
    for (int page = 0; page < heavy_pages; ++page) {
      html += "<a href=\"/h/" + std::to_string(page) + "\">Links</a>";
    }
    return html + "</body></html>";
  }
  if (path.starts_with("/h/")) {
    std::size_t links = 0;
    return heavy_page(std::atoi(std::string(path.substr(3)).c_str()), links);
  }
  return std::nullopt;
}

void BM_CrawlLinkHeavyPages(benchmark::State& state) {
  const int heavy_pages = static_cast<int>(state.range(0));
  const bench::SiteProcess site(
      [heavy_pages](std::string_view path) { return site_page(path, heavy_pages); });
  std::size_t links_per_page = 0;
  heavy_page(0, links_per_page);
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("tarvelin-link-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);

  const double before = bench::resident_mib();
  for (auto _ : state) {
    CrawlConfig config = CrawlConfig::with_url(site.url("/"));
    config.rate_limit = 0;
    config.concurrent_requests = 20;
    config.max_pages = 1 + heavy_pages;
    config.db_path = (folder / "crawl.db").string();
    auto result = run_crawl(config, std::nullopt);
    if (!result) state.SkipWithError(result.error().message.c_str());
  }
  const double peak = bench::peak_rss_mib();
  std::filesystem::remove_all(folder);

  const double links = static_cast<double>(links_per_page) * heavy_pages;
  state.counters["links"] = links;
  state.counters["peak_rss_MiB"] = peak;
  state.counters["growth_MiB"] = peak - before;
  state.counters["bytes_per_link"] = (peak - before) * 1024 * 1024 / links;
}
BENCHMARK(BM_CrawlLinkHeavyPages)
    ->ArgName("heavy_pages")
    ->Arg(1)
    ->Arg(4)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
