// Whole-crawl cost against a generated loopback site: 2,000 pages of about 20 KB with 5 to 10
// links each, crawled with no dispatch delay and 20 request slots. Reports pages per second,
// CPU seconds per page and peak memory of the crawling process, beside the CPU cost of
// analysing the same pages offline; "engine_overhead" is the crawl's CPU per page over the
// offline analysis' CPU per page, minus one.
//
// The same site with bare pages (a title, a description, the links and one heading, under 1 KB)
// shows the engine's own cost per page: the requests, the storing and the loop, with almost nothing
// to analyse. "time_wait_sockets" counts the closed connections to the site that wait out
// TIME_WAIT after the crawl; run one size per process (--benchmark_filter=page_bytes:0), so a
// crawl's connects are not made dearer by those an earlier one left.
//
// The site is served by a child process, so the crawl's getrusage figures hold the crawl alone.
#include <benchmark/benchmark.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "crawl_logic/crawl_run.h"
#include "process_memory.h"
#include "quarnel/audit/category_filter.h"
#include "quarnel/config/crawl_config.h"
#include "quarnel/page/page_analyzer.h"
#include "quarnel/providers/analyzer_settings.h"
#include "site_process.h"
#include "stored_pages.h"

namespace {

using namespace tarvelin;

constexpr int kPages = 2000;
constexpr std::size_t kFullPageBytes = 20 * 1024;

// A small deterministic generator, so every run crawls the same site.
class Words {
 public:
  explicit Words(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  std::uint64_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  std::string_view word() {
    static constexpr std::string_view kWords[] = {
        "audit",   "crawler", "site",    "search",  "content", "page",     "engine", "index",
        "summary", "quality", "reader",  "rank",    "visible", "heading",  "link",   "source",
        "garden",  "river",   "morning", "station", "window",  "practice", "signal", "harbour"};
    return kWords[next() % std::size(kWords)];
  }
  std::string sentence() {
    std::string text(word());
    text[0] = static_cast<char>(text[0] - 'a' + 'A');
    const int length = 8 + static_cast<int>(next() % 12);
    for (int i = 1; i < length; ++i) {
      text += ' ';
      text += word();
    }
    return text + ". ";
  }

 private:
  std::uint64_t state_;
};

std::string page_path(int index) { return "/p/" + std::to_string(index); }

// Page `index`: a title, a description, headings, paragraphs and 5 to 10 links to other pages;
// every page links to the next one, so the whole site is reachable from page 0.
std::string page_html(int index, std::size_t page_bytes) {
  Words words(static_cast<std::uint64_t>(index));
  std::string html = "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>";
  html += "Page " + std::to_string(index) + " " + std::string(words.word()) + " " +
          std::string(words.word());
  html += "</title><meta name=\"description\" content=\"" + words.sentence() + words.sentence() +
          "\"><meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">";
  html += "</head><body><header><nav>";
  const int links = 5 + static_cast<int>(words.next() % 6);
  html += "<a href=\"" + page_path((index + 1) % kPages) + "\">Next " + std::string(words.word()) +
          "</a> ";
  for (int i = 1; i < links; ++i) {
    const int target = static_cast<int>(words.next() % kPages);
    html += "<a href=\"" + page_path(target) + "\">" + std::string(words.word()) + " " +
            std::string(words.word()) + "</a> ";
  }
  html += "</nav></header><main><h1>" + words.sentence() + "</h1>";
  while (html.size() + 400 < page_bytes) {
    html += "<h2>" + words.sentence() + "</h2>";
    for (int p = 0; p < 3 && html.size() + 400 < page_bytes; ++p) {
      html += "<p>";
      for (int s = 0; s < 5; ++s) html += words.sentence();
      html += "</p>";
    }
  }
  html += "</main><footer><p>Generated page " + std::to_string(index) + "</p></footer>";
  html += "</body></html>";
  return html;
}

// The site in a child process that lives until the benchmark ends it.
class SiteProcess {
 public:
  explicit SiteProcess(std::size_t page_bytes)
      : page_bytes_(page_bytes),
        site_([page_bytes](std::string_view path) { return page_at(path, page_bytes); }) {}

  std::size_t page_bytes() const { return page_bytes_; }
  int port() const { return site_.port(); }
  std::string url(const std::string& path) const { return site_.url(path); }

 private:
  // /p/N for the N pages of the site; anything else is 404.
  static std::optional<std::string> page_at(std::string_view path, std::size_t page_bytes) {
    if (!path.starts_with("/p/")) return std::nullopt;
    const int index = std::atoi(std::string(path.substr(3)).c_str());
    if (index < 0 || index >= kPages || path != page_path(index)) return std::nullopt;
    return page_html(index, page_bytes);
  }

  std::size_t page_bytes_;
  bench::SiteProcess site_;
};

struct CpuSeconds {
  double user = 0.0;
  double system = 0.0;
  double total() const { return user + system; }
};

CpuSeconds process_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
  };
  return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

double thread_cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Sockets in TIME_WAIT to or from `port` on 127.0.0.1, as /proc/net/tcp lists them: the
// closed connections a crawl leaves behind for a minute.
double time_wait_sockets(int port) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the column names
  char port_hex[8];
  std::snprintf(port_hex, sizeof port_hex, ":%04X", port);
  double count = 0;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    const bool ours = local.ends_with(port_hex) || remote.ends_with(port_hex);
    if (ours && state == "06") ++count;
  }
  return count;
}

// CPU seconds per page of the page analysis alone, over the same pages, one after another;
// generating a page is not counted.
double analysis_pass_cpu_per_page(const SiteProcess& site) {
  auto settings = std::make_shared<AnalyzerSettings>(AnalyzerSettings::defaults());
  settings->category_filter = CategoryFilter::create(AuditProfile::kFull);
  const std::shared_ptr<const AnalyzerSettings> shared = settings;
  const http::HeaderMap headers = {{"content-type", "text/html; charset=utf-8"}};
  const std::string base_url = site.url("");
  double cpu = 0.0;
  for (int index = 0; index < kPages; ++index) {
    const std::string html = page_html(index, site.page_bytes());
    const double start = thread_cpu_seconds();
    auto analyzer =
        PageAnalyzer::create(site.url(page_path(index)), base_url, true, true, "utf-8", shared);
    if (analyzer) benchmark::DoNotOptimize(analyze_page_content(*analyzer, html, headers));
    cpu += thread_cpu_seconds() - start;
  }
  return cpu / kPages;
}

// The median of three passes: other work on the machine moves a single pass by a third.
double offline_analysis_cpu_per_page(const SiteProcess& site) {
  std::array<double, 3> passes{};
  for (double& pass : passes) pass = analysis_pass_cpu_per_page(site);
  std::sort(passes.begin(), passes.end());
  return passes[1];
}

void BM_CrawlGeneratedSite(benchmark::State& state) {
  const SiteProcess site(static_cast<std::size_t>(state.range(0)));
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("tarvelin-crawl-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);

  const std::string db_path = (folder / "crawl.db").string();
  CpuSeconds crawl_cpu;
  double crawl_seconds = 0.0;
  double pages = 0;
  for (auto _ : state) {
    CrawlConfig config = CrawlConfig::with_url(site.url(page_path(0)));
    config.rate_limit = 0;
    config.concurrent_requests = 20;
    config.db_path = db_path;
    const CpuSeconds cpu_start = process_cpu_seconds();
    const auto wall_start = std::chrono::steady_clock::now();
    auto result = run_crawl(config, std::nullopt);
    crawl_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
    const CpuSeconds cpu_end = process_cpu_seconds();
    crawl_cpu = {cpu_end.user - cpu_start.user, cpu_end.system - cpu_start.system};
    if (!result) {
      state.SkipWithError(result.error().message.c_str());
      break;
    }
    pages = bench::stored_pages(db_path, *result);
  }
  const double peak = bench::peak_rss_mib();
  const double time_wait = time_wait_sockets(site.port());
  prctl(PR_SET_NAME, "offline");
  const double analysis_cpu = offline_analysis_cpu_per_page(site);
  std::filesystem::remove_all(folder);

  const double crawl_cpu_per_page = crawl_cpu.total() / pages;
  state.counters["pages"] = pages;
  state.counters["pages_per_s"] = pages / crawl_seconds;
  state.counters["crawl_cpu_s_per_page"] = crawl_cpu_per_page;
  state.counters["crawl_user_s_per_page"] = crawl_cpu.user / pages;
  state.counters["crawl_sys_s_per_page"] = crawl_cpu.system / pages;
  state.counters["analysis_cpu_s_per_page"] = analysis_cpu;
  state.counters["engine_overhead"] = crawl_cpu_per_page / analysis_cpu - 1.0;
  state.counters["peak_rss_MiB"] = peak;
  state.counters["time_wait_sockets"] = time_wait;
}
BENCHMARK(BM_CrawlGeneratedSite)
    ->ArgName("page_bytes")
    ->Arg(kFullPageBytes)
    ->Arg(0)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
