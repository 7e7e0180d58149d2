// What hostile pages cost a crawl: each page is crawled alone (page limit 1, full audit profile)
// from a loopback site, and the benchmark reports what the crawl database holds for it besides
// its HTML (its "complete_analysis" and "warnings" outputs and the outgoing links of its row,
// with the AI-readiness pseudo-page's few hundred bytes) against the bound of four times the
// page plus 1 MiB, and the crawling process's peak resident memory. A second benchmark crawls
// several such pages at once.
//
// The pages are made of one small element repeated, each of which some check turns into a
// record: JSON-LD products (which a fuzzed crawl once stored some ninety times over), images
// with and without an address, render-blocking scripts and style sheets, CSS rules, scripts,
// relative links under a long base address or on a page with a long address, and metadata
// texts that are all escapes when stored. Run one benchmark per process for its own peak, as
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

// The pages, by the benchmark's first argument.
enum Page : int {
  kGraph10k,         // one graph of 10,000 bare products
  kGraph40k,         // one graph of 40,000 bare products
  kGraphs80,         // 80 graphs of 2,000 named products
  kImages,           // <img src=/i/N.png> repeated
  kBareImages,       // <img> repeated: an accessibility violation each
  kBlocking,         // render-blocking scripts and style sheets in the head
  kCssSelectors,     // "a{" lines in one style element: a duplicate selector each
  kScripts,          // <script src=N.js></script> repeated
  kLongBase,         // 20,000 relative links under a 20 KB <base href>
  kLongPageUrl,      // 20,000 relative links on a page whose own URL is 20 KB long
  kTitleEscapes,     // a title of U+0001 repeated: six bytes each when stored
  kMetadataEscapes,  // six metadata texts of U+0001 repeated
};
constexpr int kPages = kMetadataEscapes + 1;

// The long path of kLongBase's base and of kLongPageUrl's own address.
const std::string& long_path() {
  static const std::string path = "/" + std::string(20 * 1024, 'p') + "/";
  return path;
}

// Appends `unit(n)` for n = 0, 1, ... until `html` holds `bytes`.
template <typename Unit>
void repeat_until(std::string& html, std::size_t bytes, Unit unit) {
  for (std::size_t n = 0; html.size() < bytes; ++n) html += unit(n);
}

std::string hostile_page(int page, std::size_t bytes) {
  const std::string start = "<!DOCTYPE html><html><head>";
  switch (page) {
    case kGraph10k:
      return start + "<title>Products</title></head><body>" + graph(10'000, 0, false) +
             "</body></html>";
    case kGraph40k:
      return start + "<title>Products</title></head><body>" + graph(40'000, 0, false) +
             "</body></html>";
    case kGraphs80: {
      std::string html = start + "<title>Products</title></head><body>";
      for (std::size_t block = 0; block < 80; ++block) html += graph(2'000, block * 2'000, true);
      return html + "</body></html>";
    }
    case kImages: {
      std::string html = start + "<title>Images</title></head><body>";
      repeat_until(html, bytes,
                   [](std::size_t n) { return "<img src=/i/" + std::to_string(n) + ".png>"; });
      return html + "</body></html>";
    }
    case kBareImages: {
      std::string html = start + "<title>Images</title></head><body>";
      repeat_until(html, bytes, [](std::size_t) { return std::string("<img>"); });
      return html + "</body></html>";
    }
    case kBlocking: {
      std::string html = start + "<title>Blocking</title>";
      repeat_until(html, bytes, [](std::size_t n) {
        const std::string id = std::to_string(n);
        return "<script src=/s/" + id + ".js></script><link rel=stylesheet href=/c/" + id + ".css>";
      });
      return html + "</head><body><p>Text</p></body></html>";
    }
    case kCssSelectors: {
      std::string html = start + "<title>Styles</title><style>";
      repeat_until(html, bytes, [](std::size_t) { return std::string("a{\n"); });
      return html + "</style></head><body><p>Text</p></body></html>";
    }
    case kScripts: {
      std::string html = start + "<title>Scripts</title></head><body>";
      repeat_until(html, bytes, [](std::size_t n) {
        return "<script src=" + std::to_string(n) + ".js></script>";
      });
      return html + "</body></html>";
    }
    case kLongBase:
    case kLongPageUrl: {
      std::string html = start + "<title>Links</title>";
      if (page == kLongBase) html += "<base href=\"" + long_path() + "\">";
      html += "</head><body>";
      for (int n = 0; n < 20'000; ++n) html += "<a href=p" + std::to_string(n) + ">x</a>";
      return html + "</body></html>";
    }
    case kTitleEscapes:
      return start + "<title>" + std::string(bytes, '\x01') + "</title></head><body></body></html>";
    default: {
      const std::string text(bytes / 6, '\x01');
      return start + "<title>" + text + "</title><meta name=description content=\"" + text +
             "\"><meta name=author content=\"" + text + "\"><meta property=og:title content=\"" +
             text + "\"><meta property=og:description content=\"" + text +
             "\"><meta name=twitter:title content=\"" + text + "\"></head><body></body></html>";
    }
  }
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

// Crawls the site from `start` with `pages` pages at most and `concurrency` requests at once,
// and sets the counters of the stored bytes against the bound of `page_bytes`, and of memory.
void crawl_and_count(benchmark::State& state, const bench::SiteProcess& site,
                     std::string_view start, int pages, int concurrency, double page_bytes) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("tarvelin-hostile-bench-" + std::to_string(getpid()));
  std::int64_t stored = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    state.ResumeTiming();
    CrawlConfig config = CrawlConfig::with_url(site.url(start));
    config.rate_limit = 0;
    config.max_pages = pages;
    config.concurrent_requests = concurrency;
    config.db_path = (folder / "crawl.db").string();
    auto result = run_crawl(config, std::nullopt);
    if (!result) state.SkipWithError(result.error().message.c_str());
    state.PauseTiming();
    stored = stored_bytes(folder / "crawl.db");
    state.ResumeTiming();
  }
  std::filesystem::remove_all(folder);

  state.counters["page_MB"] = page_bytes / 1e6;
  state.counters["stored_MB"] = static_cast<double>(stored) / 1e6;
  state.counters["stored_per_page_byte"] = static_cast<double>(stored) / page_bytes / pages;
  state.counters["bound_MB"] = pages * (4 * page_bytes + kMiB) / 1e6;
  state.counters["peak_rss_MiB"] = bench::peak_rss_mib();
}

// One page crawled alone. The second argument is the page's size in tenths of a megabyte, for
// the pages whose size is free.
void BM_CrawlHostilePage(benchmark::State& state) {
  const int page = static_cast<int>(state.range(0));
  const std::string html = hostile_page(page, static_cast<std::size_t>(state.range(1)) * 100'000);
  const std::string start = page == kLongPageUrl ? long_path() : "/";
  const bench::SiteProcess site(
      [&html, &start](std::string_view path) -> std::optional<std::string> {
        return path == start ? std::optional(html) : std::nullopt;
      });
  crawl_and_count(state, site, start, 1, 1, static_cast<double>(html.size()));
}
BENCHMARK(BM_CrawlHostilePage)
    ->ArgNames({"page", "tenth_MB"})
    ->Args({kGraph10k, 0})
    ->Args({kGraph40k, 0})
    ->Args({kGraphs80, 0})
    ->ArgsProduct({{kImages, kBareImages, kBlocking, kCssSelectors, kScripts, kTitleEscapes,
                    kMetadataEscapes},
                   {20, 95}})
    ->Args({kLongBase, 0})
    ->Args({kLongPageUrl, 0})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// Several pages of one kind crawled at once: the start page links to `pages` of them, each its
// own (their titles differ), fetched and analysed together.
void BM_CrawlHostilePagesAtOnce(benchmark::State& state) {
  const int page = static_cast<int>(state.range(0));
  const int pages = static_cast<int>(state.range(1));
  const std::size_t bytes = static_cast<std::size_t>(state.range(2)) * 100'000;
  const std::string html = hostile_page(page, bytes);
  const bench::SiteProcess site(
      [&html, pages](std::string_view path) -> std::optional<std::string> {
        if (path == "/") {
          std::string start = "<html><head><title>Start</title></head><body>";
          for (int n = 0; n < pages; ++n) start += "<a href=/h/" + std::to_string(n) + ">Page</a>";
          return start + "</body></html>";
        }
        if (!path.starts_with("/h/")) return std::nullopt;
        std::string own = html;
        own.insert(own.find("<title>") + 7, path);
        return own;
      });
  crawl_and_count(state, site, "/", 1 + pages, pages, static_cast<double>(html.size()));
}
BENCHMARK(BM_CrawlHostilePagesAtOnce)
    ->ArgNames({"page", "pages", "tenth_MB"})
    ->Args({kImages, 8, 20})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
