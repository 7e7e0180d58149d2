// Crawls at the scale where open descriptors run out, each of a loopback site whose pages link
// to six of its pages and to pages on some of 600 external hosts, crawled with no dispatch
// delay in a child process that sets the descriptor limit first: the soft limit, and a hard
// limit either the benchmark's own (the crawl may raise the soft one to it) or the soft one.
// The cases:
//   - Soft1024_*: 800 pages with two external links each, servers that answer at once, a
//     desktop session's soft limit of 1,024, the hard one raisable or fixed;
//   - Fixed128_Fast_*: 4,000 pages without external links at a fixed 128, at 12 request slots
//     and at 128, which the budget must serve about as fast; Raisable128_Fast_* is the same crawl
//     with the limit raisable, where the budget never binds, for what 128 slots cost the crawl
//     engine itself;
//   - *256_Slow_c128: 400 pages with four external links each, every server (the site's and the
//     hosts') answering within 1.5 s, at 256 fixed and raisable;
//   - HostHoldsAllBut16_*: 240 pages with four external links each, servers that answer at
//     once, at a fixed 1,024 of which the crawling process holds all but 16 before it starts,
//     as a host program that holds most of its descriptors would; HostHoldsAllBut16_Slow_* is
//     40 pages linking to four each of 120 hosts, every server answering after 1 s, which the
//     crawl serves only as fast as it runs transfers at once;
//   - HostHoldsAllBut5_c16: 20 pages with one external link each at a fixed 64 of which the
//     crawling process holds all but 5, so few that the crawl database and one transfer's
//     handle fill them;
//   - Grab*s_c64: 120 pages linking to two each of 200 hosts at a fixed 256, every server
//     answering in 0.5 to 3 s and each host closing a kept connection after one to three
//     answers, while a thread of the crawling process (a host program's) takes every
//     descriptor at 3 s and gives them back 10, 20 or 60 s later;
//   - ShortageAtStart5s_c16: HostHoldsAllBut5_c16's crawl, the descriptors given back at 5 s;
//   - Limit16_c16: the same site at a fixed limit of 16, the whole program's;
//   - HttpsBursts_*_c32: 120 pages over https at a fixed 256, the crawling process trusting
//     the site's certificate authority through a certificate folder of its own, while its host
//     takes all but 0 to 4 of the free descriptors in bursts of 20 to 200 ms from 0.3 s on;
//     every answer closes its connection, or connections are kept.
// Reports the site pages and external links that got their row against those linked, the site
// pages stored with their certificate's data (https), whether the crawl reported success and
// whether its log said "too many open files", the most descriptors the crawling process held
// at once (sampled every few milliseconds), the requests the servers answered and the most
// they were answering at once, its wall time, CPU time and voluntary context switches, and the
// connections the site accepted (plain http).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "crawl_logic/crawl_run.h"
#include "loopback_http.h"
#include "quarnel/config/crawl_config.h"
#include "quarnel/log/log_sink.h"
#include "site_process.h"
#include "support/descriptor_grab.h"
#include "support/http_server.h"
#include "support/private_trust.h"
#include "support/tls_server.h"

namespace {

using namespace tarvelin;
using testing::GrabBursts;
using testing::GrabOnce;

constexpr int kExternalHosts = 600;
constexpr int kSiteLinks = 5;

struct Case {
  int pages;
  int external_links;
  rlim_t soft_limit;
  // Else the hard limit stays as the benchmark has it, and the crawl may raise the soft one.
  bool hard_at_soft;
  std::uint64_t slots;
  // Each answer comes after a delay up to this long, the same for a URL in every run.
  std::chrono::milliseconds answer_within{0};
  // What a thread of the crawling process, a host program's, does with the descriptors.
  std::variant<std::monostate, GrabOnce, GrabBursts> host{};
  // The external hosts the pages' links are spread over.
  int hosts = kExternalHosts;
  // Each answer comes at least this late, on top of the spread delay.
  std::chrono::milliseconds answer_after{0};
  // Each external host closes a kept connection after one to three answers.
  bool hosts_close_connections = false;
  // The site serves https, and its every answer closes its connection or none does.
  bool https = false;
  bool site_closes_connections = false;
};

// The requests the servers are answering now and the most they answered at once, in memory
// that the servers' processes share with the benchmark's.
struct InFlight {
  std::atomic<int> now{0};
  std::atomic<int> most{0};
  std::atomic<int> answered{0};
};

// What the crawling process tells the benchmark, in memory they share.
struct CrawlerReport {
  std::atomic<bool> shortage_logged{false};
  std::atomic<std::size_t> grabs{0};
};

template <class Shared>
Shared* shared_memory() {
  void* shared =
      mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  return shared == MAP_FAILED ? nullptr : new (shared) Shared;
}

CrawlerReport* crawler_report = nullptr;

void note_shortage(const char* line) {
  if (crawler_report != nullptr && std::strstr(line, "too many open files") != nullptr) {
    crawler_report->shortage_logged = true;
  }
}

// Waits `after` and a delay spread evenly up to `within`, fixed by the path, counting the
// request as in flight meanwhile.
void wait_answer(std::string_view path, const Case& c, InFlight* in_flight) {
  const int now = in_flight != nullptr ? ++in_flight->now : 0;
  if (in_flight != nullptr) {
    int most = in_flight->most.load();
    while (now > most && !in_flight->most.compare_exchange_weak(most, now)) {
    }
  }
  const std::size_t spread = std::hash<std::string_view>()(path) % 1000;
  std::this_thread::sleep_for(c.answer_after + c.answer_within * static_cast<long>(spread) / 1000);
  if (in_flight != nullptr) {
    --in_flight->now;
    ++in_flight->answered;
  }
}

// Every connection to any of the hosts is answered with an empty page, from a child process.
class ExternalHosts {
 public:
  ExternalHosts(const Case& c, InFlight* in_flight) {
    std::vector<int> listeners;
    for (int i = 0; i < c.hosts; ++i) {
      const bench::LoopbackListener listener = bench::listen_on_loopback(64);
      listeners.push_back(listener.socket);
      ports_.push_back(listener.port);
    }
    child_ = fork();
    if (child_ == 0) serve(listeners, c, in_flight);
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
  [[noreturn]] static void serve(const std::vector<int>& listeners, const Case& c,
                                 InFlight* in_flight) {
    std::vector<pollfd> watched;
    for (const int listener : listeners) watched.push_back({listener, POLLIN, 0});
    const bench::HttpAnswer empty = [&c, in_flight](std::string_view, std::string_view path) {
      wait_answer(path, c, in_flight);
      return std::string("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 0\r\n\r\n");
    };
    // A connection's number fixes how many answers it gets when hosts close connections.
    for (std::size_t accepted = 0;;) {
      if (poll(watched.data(), watched.size(), -1) <= 0) continue;
      for (const pollfd& entry : watched) {
        if (entry.revents == 0) continue;
        const int connection = accept(entry.fd, nullptr, nullptr);
        if (connection < 0) continue;
        const std::size_t answers = c.hosts_close_connections ? 1 + accepted++ % 3 : SIZE_MAX;
        std::thread(bench::serve_http_connection_for, connection, empty, answers).detach();
      }
    }
  }

  std::vector<int> ports_;
  pid_t child_ = -1;
};

std::string page_path(int index) { return "/p/" + std::to_string(index); }

std::string page_html(const Case& c, int index, const ExternalHosts& hosts) {
  std::string html = "<html><head><title>Page " + std::to_string(index) + "</title></head><body>";
  for (int i = 1; i <= kSiteLinks; ++i) {
    html += "<a href=\"" + page_path((index * 7 + i * 131) % c.pages) + "\">More</a> ";
  }
  html += "<a href=\"" + page_path((index + 1) % c.pages) + "\">Next</a> ";
  for (int i = 0; i < c.external_links; ++i) {
    const int host = (index * c.external_links + i) % c.hosts;
    html += "<a href=\"" + hosts.url(host, page_path(index)) + "\">Elsewhere</a> ";
  }
  return html + "</body></html>";
}

// The site: plain http from a child process, or https from a TLS server of the tests' fixtures
// in this process, presenting a certificate of `authority`.
class Site {
 public:
  Site(const Case& c, const ExternalHosts& hosts, InFlight* in_flight,
       const testing::TestCertificateAuthority& authority) {
    if (!c.https) {
      plain_.emplace([&c, &hosts, in_flight](std::string_view path) -> std::optional<std::string> {
        if (!path.starts_with("/p/")) return std::nullopt;
        const int index = std::atoi(std::string(path.substr(3)).c_str());
        if (index < 0 || index >= c.pages || path != page_path(index)) return std::nullopt;
        wait_answer(path, c, in_flight);
        return page_html(c, index, hosts);
      });
      return;
    }
    testing::HttpServerOptions options;
    options.certificate = authority.issue();
    options.close_after_each_answer = c.site_closes_connections;
    tls_.emplace(options);
    for (int index = 0; index < c.pages; ++index) {
      tls_->route("GET", page_path(index),
                  testing::Response::computed(
                      [&c, &hosts, in_flight, index](const testing::RecordedRequest& request) {
                        wait_answer(request.path, c, in_flight);
                        return testing::Response::html(page_html(c, index, hosts));
                      }));
    }
  }

  std::string url(std::string_view path) const {
    return plain_ ? plain_->url(path) : tls_->url(path);
  }

  // The connections the site accepted; over https, those that brought a request.
  std::size_t accepted_connections() const {
    if (plain_) return plain_->accepted_connections();
    std::set<int> ports;
    for (const testing::RecordedRequest& request : tls_->requests()) {
      ports.insert(request.remote_port);
    }
    return ports.size();
  }

 private:
  std::optional<bench::SiteProcess> plain_;
  std::optional<testing::TestHttpServer> tls_;
};

std::int64_t count(const std::string& db_path, const std::string& sql) {
  sqlite3* db = nullptr;
  std::int64_t rows = 0;
  if (sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      rows = sqlite3_column_int64(statement, 0);
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return rows;
}

std::int64_t count_rows(const std::string& db_path, const std::string& where) {
  return count(db_path, "SELECT count(*) FROM pages WHERE status_code = 200 AND " + where);
}

// The pages under `prefix` stored with their certificate's expiry and issuer.
std::int64_t count_certified(const std::string& db_path, const std::string& prefix) {
  return count(db_path,
               "SELECT count(*) FROM pages p JOIN analyzer_outputs o ON o.page_id = p.id "
               "AND o.analyzer_name = 'complete_analysis' WHERE p.url LIKE '" +
                   prefix +
                   "%' AND json_extract(o.output_data, '$.ssl_expiration_date') IS NOT NULL "
                   "AND json_extract(o.output_data, '$.ssl_issuer_name') IS NOT NULL");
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

void BM_CrawlAtALimit(benchmark::State& state, const Case& c) {
  // The hosts' side holds a descriptor per host and per connection. Raised here with the
  // system call, not the library's helper, which a forked crawl would find already done.
  rlimit own{};
  getrlimit(RLIMIT_NOFILE, &own);
  own.rlim_cur = own.rlim_max;
  setrlimit(RLIMIT_NOFILE, &own);
  const rlim_t hard = own.rlim_max;
  InFlight* const in_flight = shared_memory<InFlight>();
  CrawlerReport* const report = shared_memory<CrawlerReport>();
  const ExternalHosts hosts(c, in_flight);
  const testing::TestCertificateAuthority authority(
      std::vector<testing::NameAttribute>{{"CN", "Descriptor Bench CA"}});
  const Site site(c, hosts, in_flight, authority);
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("tarvelin-descriptor-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string db_path = (folder / "crawl.db").string();

  std::size_t peak = 0;
  double seconds = 0;
  bool succeeded = false;
  rusage usage{};
  for (auto _ : state) {
    std::filesystem::remove(db_path);
    const auto start = std::chrono::steady_clock::now();
    const pid_t crawler = fork();
    if (crawler == 0) {
      if (c.https && !testing::use_private_trust(authority.certificate().pem(), folder).empty()) {
        _exit(3);
      }
      const rlimit limit{c.soft_limit, c.hard_at_soft ? c.soft_limit : hard};
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(2);
      crawler_report = report;
      store_logging_callback(&note_shortage);
      std::optional<testing::DescriptorGrab> host;
      if (const auto* once = std::get_if<GrabOnce>(&c.host)) host.emplace(*once);
      if (const auto* bursts = std::get_if<GrabBursts>(&c.host)) host.emplace(*bursts);
      CrawlConfig config = CrawlConfig::with_url(site.url(page_path(0)));
      config.rate_limit = 0;
      config.concurrent_requests = c.slots;
      config.db_path = db_path;
      const bool crawled = static_cast<bool>(run_crawl(config, std::nullopt));
      if (host && report != nullptr) report->grabs = host->grabs();
      _exit(crawled ? 0 : 1);
    }
    int status = 0;
    while (wait4(crawler, &status, WNOHANG, &usage) == 0) {
      peak = std::max(peak, open_descriptors(crawler));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A crawl that stored nothing reports failure, which a case with too few descriptors for a
    // single transfer is expected to do; only a crawl that did not end by itself is an error.
    if (!WIFEXITED(status)) state.SkipWithError("the crawl did not end by itself");
    if (WIFEXITED(status) && WEXITSTATUS(status) > 1) {
      state.SkipWithError("the crawling process could not set its limit or its trust store");
    }
    succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  const auto cpu = [](const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
  };
  state.counters["site_pages"] =
      static_cast<double>(count_rows(db_path, "url LIKE '" + site.url("/p/") + "%'"));
  state.counters["site_pages_linked"] = c.pages;
  state.counters["external_rows"] =
      static_cast<double>(count_rows(db_path, "url NOT LIKE '" + site.url("/") + "%'"));
  state.counters["external_linked"] = c.pages * c.external_links;
  if (c.https) {
    state.counters["pages_with_certificate"] =
        static_cast<double>(count_certified(db_path, site.url("/p/")));
  }
  state.counters["crawl_succeeded"] = succeeded ? 1 : 0;
  state.counters["shortage_logged"] = report != nullptr && report->shortage_logged ? 1 : 0;
  if (!std::holds_alternative<std::monostate>(c.host)) {
    state.counters["host_grabs"] = report != nullptr ? static_cast<double>(report->grabs) : 0;
  }
  state.counters["peak_descriptors"] = static_cast<double>(peak);
  state.counters["most_answered_at_once"] = in_flight != nullptr ? in_flight->most.load() : 0;
  state.counters["answered"] = in_flight != nullptr ? in_flight->answered.load() : 0;
  state.counters["seconds"] = seconds;
  state.counters["cpu_seconds"] = cpu(usage.ru_utime) + cpu(usage.ru_stime);
  state.counters["voluntary_switches"] = static_cast<double>(usage.ru_nvcsw);
  state.counters["site_connections"] = static_cast<double>(site.accepted_connections());
  std::filesystem::remove_all(folder);
  if (in_flight != nullptr) munmap(in_flight, sizeof(InFlight));
  if (report != nullptr) munmap(report, sizeof(CrawlerReport));
}

using std::chrono::milliseconds;

struct NamedCase {
  const char* name;
  Case c;
};

// 120 pages linking to two each of 200 hosts, every server answering in 0.5 to 3 s and the
// hosts closing kept connections, while the host program takes every descriptor at 3 s for
// `grab_for`.
constexpr Case grab_every_descriptor(milliseconds grab_for) {
  return {.pages = 120,
          .external_links = 2,
          .soft_limit = 256,
          .hard_at_soft = true,
          .slots = 64,
          .answer_within = milliseconds(2500),
          .host = GrabOnce{.start_after = milliseconds(3000), .left_free = 0, .hold_for = grab_for},
          .hosts = 200,
          .answer_after = milliseconds(500),
          .hosts_close_connections = true};
}

// 120 pages over https, each answer within 0.2 s, while the host program takes descriptors in
// bursts from 0.3 s on, once the crawl has opened its database.
constexpr Case https_under_bursts(bool site_closes_connections) {
  return {.pages = 120,
          .external_links = 0,
          .soft_limit = 256,
          .hard_at_soft = true,
          .slots = 32,
          .answer_within = milliseconds(200),
          .host = GrabBursts{.seed = 7, .start_after = milliseconds(300)},
          .https = true,
          .site_closes_connections = site_closes_connections};
}

constexpr NamedCase kCases[] = {
    {"Soft1024_Raisable_c64", {800, 2, 1024, false, 64}},
    {"Soft1024_Raisable_c128", {800, 2, 1024, false, 128}},
    {"Soft1024_Fixed_c64", {800, 2, 1024, true, 64}},
    {"Soft1024_Fixed_c128", {800, 2, 1024, true, 128}},
    {"Fixed128_Fast_c12", {4000, 0, 128, true, 12}},
    {"Fixed128_Fast_c128", {4000, 0, 128, true, 128}},
    {"Raisable128_Fast_c12", {4000, 0, 128, false, 12}},
    {"Raisable128_Fast_c128", {4000, 0, 128, false, 128}},
    {"Fixed256_Slow_c128", {400, 4, 256, true, 128, milliseconds(1500)}},
    {"Raisable256_Slow_c128", {400, 4, 256, false, 128, milliseconds(1500)}},
    {"HostHoldsAllBut16_c128",
     {240, 4, 1024, true, 128, milliseconds(0), GrabOnce{.left_free = 16}}},
    {"HostHoldsAllBut16_Slow_c128",
     {40, 4, 1024, true, 128, milliseconds(0), GrabOnce{.left_free = 16}, 120, milliseconds(1000)}},
    {"HostHoldsAllBut5_c16", {20, 1, 64, true, 16, milliseconds(0), GrabOnce{.left_free = 5}}},
    {"Grab10s_c64", grab_every_descriptor(milliseconds(10000))},
    {"Grab20s_c64", grab_every_descriptor(milliseconds(20000))},
    {"Grab60s_c64", grab_every_descriptor(milliseconds(60000))},
    {"ShortageAtStart5s_c16",
     {20, 1, 64, true, 16, milliseconds(0),
      GrabOnce{.left_free = 5, .hold_for = milliseconds(5000)}}},
    {"Limit16_c16", {20, 1, 16, true, 16}},
    {"HttpsBursts_Close_c32", https_under_bursts(true)},
    {"HttpsBursts_Kept_c32", https_under_bursts(false)},
};

// Each case is one crawl.
const bool registered = [] {
  for (const NamedCase& named : kCases) {
    benchmark::RegisterBenchmark((std::string("BM_CrawlAtALimit/") + named.name).c_str(),
                                 BM_CrawlAtALimit, named.c)
        ->Iterations(1)
        ->Unit(benchmark::kSecond)
        ->UseRealTime();
  }
  return true;
}();

}  // namespace
