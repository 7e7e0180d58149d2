// What rendering every page in a fresh headless browser costs: a loopback site of 20 pages
// whose main content is written by a script is crawled once with the request crawler and once
// with the browser crawler (spa), at 4 and at 20 concurrent pages. Reports pages per second
// and CPU seconds per page: of the crawling process, of the browsers it started, and both.
//
// Most of a browser's processes are not this process's children, so the browsers' CPU is
// sampled from /proc while they run (every 20 ms; the last few milliseconds of each process are
// missed). The site runs in a child process and is counted in neither.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/process_ids.h"
#include "crawl_logic/crawl_run.h"
#include "loopback_http.h"
#include "quarnel/config/crawl_config.h"
#include "quarnel/log/log_file_setting.h"
#include "stored_pages.h"

namespace {

using namespace tarvelin;

constexpr int kPages = 20;

std::string page_path(int index) { return "/p/" + std::to_string(index); }

// Every page links to every page in its HTML, so both crawlers find the same 20; the text is
// written by the page's script, so only the browser sees it.
std::string page_html(int index) {
  std::string html = "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Page " +
                     std::to_string(index) + "</title></head><body><nav>";
  for (int i = 0; i < kPages; ++i) {
    html += "<a href=\"" + page_path(i) + "\">Page " + std::to_string(i) + "</a> ";
  }
  html +=
      "</nav><main id=\"app\"></main><script>"
      "const paragraphs = [];"
      "for (let i = 0; i < 40; i++) paragraphs.push('<p>Paragraph ' + i + ' of a page that a "
      "script builds, with enough words to be read and analysed.</p>');"
      "document.getElementById('app').innerHTML = '<h1>Rendered page " +
      std::to_string(index) + "</h1>' + paragraphs.join('');</script></body></html>";
  return html;
}

std::string site_answer(std::string_view method, std::string_view path) {
  int index = -1;
  if (path.starts_with("/p/")) index = std::atoi(std::string(path.substr(3)).c_str());
  const bool found = index >= 0 && index < kPages && path == page_path(index);
  const std::string body = found ? page_html(index) : "<html><body>Not found</body></html>";
  std::string reply = std::string("HTTP/1.1 ") + (found ? "200 OK" : "404 Not Found") +
                      "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                      std::to_string(body.size()) + "\r\n\r\n";
  if (method != "HEAD") reply += body;
  return reply;
}

// This process alone: the browsers it reaps are counted by the sampler.
double process_cpu_seconds() {
  rusage self{};
  getrusage(RUSAGE_SELF, &self);
  const auto seconds = [](const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
  };
  return seconds(self.ru_utime) + seconds(self.ru_stime);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Samples the CPU time of every process of the browsers this library starts: each browser is
// a process group led by a program that names its profile folder on its command line. Each
// process's last reading is kept.
class BrowserCpuSampler {
 public:
  BrowserCpuSampler() : thread_([this] { run(); }) {}
  ~BrowserCpuSampler() { stop(); }

  // The browsers' CPU seconds.
  double stop() {
    if (thread_.joinable()) {
      running_ = false;
      thread_.join();
    }
    double ticks = 0;
    for (const auto& [process, reading] : last_) ticks += reading;
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
  }

  // What sampling itself cost this process, to be taken off its CPU.
  double own_cpu_seconds() const { return own_cpu_; }

 private:
  struct Reading {
    std::string key;  // pid and start time, unique across reuse of the pid
    long group = 0;
    double ticks = 0;
  };

  void run() {
    while (running_) {
      sample();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    sample();
    timespec used{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
    own_cpu_ = static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
  }

  void sample() {
    std::set<long> browsers;
    std::vector<Reading> readings;
    for (const pid_t pid : base::process_ids()) {
      const std::string folder = "/proc/" + std::to_string(pid);
      const std::string command_line = read_file(folder + "/cmdline");
      if (command_line.find("/tarvelin-browser-") != std::string::npos &&
          command_line.find("--type=") == std::string::npos) {
        browsers.insert(pid);
      }
      const std::string stat = read_file(folder + "/stat");
      const auto close = stat.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream fields(stat.substr(close + 2));
      // After "pid (comm)": pgrp is field 5, utime 14, stime 15, starttime 22.
      Reading reading;
      std::string field, start;
      for (int number = 3; number <= 22 && fields >> field; ++number) {
        if (number == 5) reading.group = std::atol(field.c_str());
        if (number == 14 || number == 15) reading.ticks += std::atof(field.c_str());
        if (number == 22) start = field;
      }
      reading.key = std::to_string(pid) + "@" + start;
      readings.push_back(std::move(reading));
    }
    for (const Reading& reading : readings) {
      if (browsers.contains(reading.group)) last_[reading.key] = reading.ticks;
    }
  }

  std::atomic<bool> running_{true};
  std::map<std::string, double> last_;
  double own_cpu_ = 0;
  std::thread thread_;
};

void BM_CrawlScriptedSite(benchmark::State& state) {
  const bool spa = state.range(0) != 0;
  const bench::LoopbackSite site(site_answer);
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("tarvelin-browser-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string db_path = (folder / "crawl.db").string();
  // A page that failed says why in the log, which is kept when a page is missing.
  const std::string log_path = (folder / "crawl.log").string();
  set_log_file_setting(log_path);

  double seconds = 0, own_cpu = 0, browser_cpu = 0, pages = 0;
  for (auto _ : state) {
    CrawlConfig config = CrawlConfig::with_url(site.url(page_path(0)));
    config.rate_limit = 0;
    config.concurrent_requests = static_cast<std::uint64_t>(state.range(1));
    config.spa = spa;
    config.db_path = db_path;
    BrowserCpuSampler sampler;
    const double cpu_start = process_cpu_seconds();
    const auto wall_start = std::chrono::steady_clock::now();
    auto result = run_crawl(config, std::nullopt);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
    browser_cpu = sampler.stop();
    own_cpu = process_cpu_seconds() - cpu_start - sampler.own_cpu_seconds();
    if (!result) {
      state.SkipWithError(result.error().message.c_str());
      break;
    }
    pages = bench::stored_pages(db_path, *result);
  }
  set_log_file_setting("");
  if (pages != kPages) {
    state.SkipWithError(
        ("stored " + std::to_string(static_cast<int>(pages)) + " of 20 pages; see " + log_path)
            .c_str());
    return;
  }
  std::filesystem::remove_all(folder);
  state.counters["pages"] = pages;
  state.counters["pages_per_s"] = pages / seconds;
  state.counters["crawler_cpu_s_per_page"] = own_cpu / pages;
  state.counters["browser_cpu_s_per_page"] = browser_cpu / pages;
  state.counters["cpu_s_per_page"] = (own_cpu + browser_cpu) / pages;
}
BENCHMARK(BM_CrawlScriptedSite)
    ->ArgNames({"spa", "concurrency"})
    ->Args({0, 4})
    ->Args({1, 4})
    ->Args({0, 20})
    ->Args({1, 20})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
