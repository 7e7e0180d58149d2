// A crawl at the scale where open descriptors run out: a loopback site of 800 pages, each
// linking to six of its pages and to two pages on two of 600 external hosts, crawled with no
// dispatch delay under a soft descriptor limit of 1,024, as a desktop session sets it. The hard
// limit is either the benchmark's own (the crawl may raise the soft one to it) or 1,024 too.
// Reports the site pages and external links that got their row against those linked, and the most
// descriptors the crawling process held at once (sampled every few milliseconds).
//
// Arguments: request slots, and 1 when the hard limit is 1,024. The crawl runs in a child
// process that sets the limit; the site and the external hosts are served by processes of
// their own.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "crawl_logic/crawl_run.h"
#include "loopback_http.h"
#include "quarnel/config/crawl_config.h"
#include "site_process.h"

namespace {

using namespace tarvelin;

constexpr int kPages = 800;
constexpr int kExternalHosts = 600;
constexpr int kSiteLinks = 5;
constexpr int kExternalLinks = 2;
constexpr rlim_t kSoftLimit = 1024;

// Every connection to any of the hosts is answered with an empty page, from a child process.
class ExternalHosts {
 public:
  explicit ExternalHosts(int count) {
    std::vector<int> listeners;
    for (int i = 0; i < count; ++i) {
      const bench::LoopbackListener listener = bench::listen_on_loopback(64);
      listeners.push_back(listener.socket);
      ports_.push_back(listener.port);
    }
    child_ = fork();
    if (child_ == 0) serve(listeners);
    for (const int listener : listeners) close(listener);
  }
  ~ExternalHosts() {
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
  ExternalHosts(const ExternalHosts&) = delete;
  ExternalHosts& operator=(const ExternalHosts&) = delete;

  std::string url(int index, std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(ports_[static_cast<std::size_t>(index)]) +
           std::string(path);
  }

 private:
  [[noreturn]] static void serve(const std::vector<int>& listeners) {
    std::vector<pollfd> watched;
    for (const int listener : listeners) watched.push_back({listener, POLLIN, 0});
    const bench::HttpAnswer empty = [](std::string_view, std::string_view) {
      return std::string("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 0\r\n\r\n");
    };
    for (;;) {
      if (poll(watched.data(), watched.size(), -1) <= 0) continue;
      for (const pollfd& entry : watched) {
        if (entry.revents == 0) continue;
        const int connection = accept(entry.fd, nullptr, nullptr);
        if (connection >= 0) std::thread(bench::serve_http_connection, connection, empty).detach();
      }
    }
  }

  std::vector<int> ports_;
  pid_t child_ = -1;
};

std::string page_path(int index) { return "/p/" + std::to_string(index); }

std::string page_html(int index, const ExternalHosts& hosts) {
  std::string html = "<html><head><title>Page " + std::to_string(index) + "</title></head><body>";
  for (int i = 1; i <= kSiteLinks; ++i) {
    html += "<a href=\"" + page_path((index * 7 + i * 131) % kPages) + "\">More</a> ";
  }
  html += "<a href=\"" + page_path((index + 1) % kPages) + "\">Next</a> ";
  for (int i = 0; i < kExternalLinks; ++i) {
    const int host = (index * kExternalLinks + i) % kExternalHosts;
    html += "<a href=\"" + hosts.url(host, page_path(index)) + "\">Elsewhere</a> ";
  }
  return html + "</body></html>";
}

std::int64_t count_rows(const std::string& db_path, const std::string& where) {
  sqlite3* db = nullptr;
  std::int64_t rows = 0;
  if (sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    const std::string sql = "SELECT count(*) FROM pages WHERE status_code = 200 AND " + where;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      rows = sqlite3_column_int64(statement, 0);
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return rows;
}

std::size_t open_descriptors(pid_t process) {
  std::error_code error;
  std::size_t count = 0;
  for (std::filesystem::directory_iterator it("/proc/" + std::to_string(process) + "/fd", error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    ++count;
  }
  return count;
}

void BM_CrawlUnderTheDescriptorLimit(benchmark::State& state) {
  const auto slots = static_cast<std::uint64_t>(state.range(0));
  const bool hard_at_soft = state.range(1) != 0;
  // The hosts' side holds a descriptor per host and per connection. Raised here with the
  // system call, not the library's helper, which a forked crawl would find already done.
  rlimit own{};
  getrlimit(RLIMIT_NOFILE, &own);
  own.rlim_cur = own.rlim_max;
  setrlimit(RLIMIT_NOFILE, &own);
  const rlim_t hard = own.rlim_max;
  const ExternalHosts hosts(kExternalHosts);
  const bench::SiteProcess site([&hosts](std::string_view path) -> std::optional<std::string> {
    if (!path.starts_with("/p/")) return std::nullopt;
    const int index = std::atoi(std::string(path.substr(3)).c_str());
    if (index < 0 || index >= kPages || path != page_path(index)) return std::nullopt;
    return page_html(index, hosts);
  });
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("tarvelin-descriptor-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string db_path = (folder / "crawl.db").string();

  std::size_t peak = 0;
  double seconds = 0;
  for (auto _ : state) {
    std::filesystem::remove(db_path);
    const auto start = std::chrono::steady_clock::now();
    const pid_t crawler = fork();
    if (crawler == 0) {
      const rlimit limit{kSoftLimit, hard_at_soft ? kSoftLimit : hard};
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(2);
      CrawlConfig config = CrawlConfig::with_url(site.url(page_path(0)));
      config.rate_limit = 0;
      config.concurrent_requests = slots;
      config.db_path = db_path;
      _exit(run_crawl(config, std::nullopt) ? 0 : 1);
    }
    int status = 0;
    while (waitpid(crawler, &status, WNOHANG) == 0) {
      peak = std::max(peak, open_descriptors(crawler));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the crawl failed");
  }
  state.counters["site_pages"] =
      static_cast<double>(count_rows(db_path, "url LIKE '" + site.url("/p/") + "%'"));
  state.counters["site_pages_linked"] = kPages;
  state.counters["external_rows"] =
      static_cast<double>(count_rows(db_path, "url NOT LIKE '" + site.url("/") + "%'"));
  state.counters["external_linked"] = kPages * kExternalLinks;
  state.counters["peak_descriptors"] = static_cast<double>(peak);
  state.counters["seconds"] = seconds;
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_CrawlUnderTheDescriptorLimit)
    ->ArgsProduct({{64, 128}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
