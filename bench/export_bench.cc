// Export time and memory. Each export runs in a process of its own, so its peak memory is its
// own: "peak_mib" is how far the export raised the process's resident memory, "written_mib"
// what it wrote, "mib_per_s" its pace, "cpu_s" the processor time it took.
//
// Sessions:
// - "pages_2500" and "pages_10000": ordinary pages, each with a ~5 KB body and a complete
//   analysis of ~6 KB with links and issues. An export's memory must not grow with the count.
// - "hostile_18mb", "hostile_72mb" and "hostile_215mb": one page each, whose stored analysis
//   and warnings are as large as hostile structured data made a crawl store before outputs were
//   bounded (a JSON-LD @graph of 10,000 or 40,000 products, 80 blocks of 2,000 products with name
//   and price): tens of thousands of items, each with its issues, and the issues once more as the
//   "warnings" output. An export holds one page's stored outputs at a time (only those it
//   writes), so its memory follows that page's outputs ("stored_mib") and never adds more.
//
// Run with --benchmark_filter to pick sessions or formats.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "process_memory.h"
#include "quarnel/output/output_format.h"
#include "quarnel/output/report_outputs.h"
#include "quarnel/storage/analyzer_output_record.h"
#include "quarnel/storage/crawl_metadata_record.h"
#include "quarnel/storage/database.h"
#include "quarnel/storage/page_record.h"
#include "quarnel/storage/statements_pages.h"
#include "quarnel/storage/statements_sessions.h"

namespace tarvelin::output {
namespace {

namespace fs = std::filesystem;

std::string analysis_json(int page, int pages) {
  nlohmann::json analysis = nlohmann::json::object();
  analysis["title"] = "Page " + std::to_string(page);
  analysis["description"] = "A page of the export benchmark, number " + std::to_string(page);
  analysis["total_word_count"] = 800 + page % 100;
  analysis["web_vitals_score"] = 70.5 + page % 30;
  analysis["ttfb_millis"] = 40 + page % 60;
  analysis["headings"] = {{"h1", {"Heading"}}};
  nlohmann::json links = nlohmann::json::array();
  nlohmann::json internal = nlohmann::json::array();
  for (int i = 0; i < 40; ++i) {
    const std::string url = "https://bench.example/p/" + std::to_string((page + i) % pages);
    internal.push_back(url);
    links.push_back({{"url", url},
                     {"anchor_text", "Link " + std::to_string(i)},
                     {"is_internal", true},
                     {"is_file", false}});
  }
  analysis["internal_links"] = internal;
  analysis["link_analysis"] = links;
  analysis["external_links"] = nlohmann::json::array();
  analysis["images"] = nlohmann::json::array();
  analysis["ngrams_1"] = {{"benchmark", 12}, {"page", 9}};
  analysis["warnings"] = {
      {{"key", "meta.title_short"}, {"message", "Short"}, {"link", ""}, {"severity", "high"}},
      {{"key", "js.console_error"}, {"message", "Console"}, {"link", ""}, {"severity", "low"}}};
  return analysis.dump();
}

std::string issue_json(int item) {
  return R"({"key":"structured_data.product_missing_image","link":"https://help.tarvelin.app/structured-data#product","message":"Product )" +
         std::to_string(item) + R"( is missing the required property image","severity":"high"})";
}

// A stored analysis of `items` JSON-LD products, written as the crawl stores it (compact,
// members in byte order), and its issues as the separate "warnings" output.
std::pair<std::string, std::string> hostile_outputs(int page, int items) {
  std::string analysis = R"({"description":"A page of many products","internal_links":[],)"
                         R"("ngrams_1":{"product":)" +
                         std::to_string(items) + R"(},"structured_data":{"items":[)";
  std::string warnings = "[";
  for (int i = 0; i < items; ++i) {
    if (i > 0) {
      analysis += ',';
      warnings += ',';
    }
    analysis += R"({"@type":"Product","issues":["Missing required property 'image'",)"
                R"("Missing recommended property 'review'"],"name":"Product )" +
                std::to_string(i) + R"(","offers":{"price":")" + std::to_string(i % 100) +
                R"(.99","priceCurrency":"EUR"}})";
    warnings += issue_json(i);
  }
  warnings += ']';
  analysis += R"(]},"title":"Hostile page )" + std::to_string(page) +
              R"(","ttfb_millis":90,"warnings":)" + warnings + R"(,"web_vitals_score":61.5})";
  return {std::move(analysis), std::move(warnings)};
}

void store_page(const storage::CrawlDatabase& database, const std::string& session,
                const std::string& url, int status,
                std::vector<storage::AnalyzerOutputRecord> outputs) {
  static const std::string html(5 * 1024, 'x');
  const auto page = storage::PageRecord::create(url, html, {}, {}, status, "{}", "26.11.18",
                                                std::nullopt, std::nullopt, std::nullopt);
  for (auto& output : outputs) output.created_at = "2026-01-01T00:00:00Z";
  if (!storage::insert_page_with_outputs(database, page, session, std::move(outputs))) std::abort();
}

storage::AnalyzerOutputRecord output(std::string name, std::string data) {
  storage::AnalyzerOutputRecord record;
  record.analyzer_name = std::move(name);
  record.output_data = std::move(data);
  return record;
}

// The database files of the sessions, removed when the benchmark ends.
struct SessionFiles {
  std::map<std::string, std::string> paths;
  ~SessionFiles() {
    std::error_code ignored;
    for (const auto& [session, path] : paths) {
      for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path + suffix, ignored);
    }
  }
};

// The database file of `session`, written once per process.
const std::string& session_database(const std::string& session) {
  static SessionFiles files;
  auto& paths = files.paths;
  if (auto found = paths.find(session); found != paths.end()) return found->second;
  const std::string file =
      (fs::temp_directory_path() /
       ("tarvelin_export_bench_" + std::to_string(getpid()) + "_" + session + ".db"))
          .string();
  {
    auto database = storage::open_crawl_database(file);
    if (!database) std::abort();
    (void)storage::insert_crawl_metadata(
        *database,
        storage::CrawlMetadataRecord::create(session, "https://bench.example/", "26.11.18", "{}"));
    if (session.starts_with("hostile_")) {
      // The page's stored outputs in MB, and the products that make them that large.
      const std::map<std::string, int> items = {
          {"hostile_18mb", 33'600}, {"hostile_72mb", 134'200}, {"hostile_215mb", 403'800}};
      auto [analysis, warnings] = hostile_outputs(0, items.at(session));
      store_page(*database, session, "https://bench.example/products/0", 200,
                 {output("complete_analysis", std::move(analysis)),
                  output("warnings", std::move(warnings))});
    } else {
      const int pages = std::stoi(session.substr(session.find('_') + 1));
      for (int i = 0; i < pages; ++i) {
        store_page(*database, session, "https://bench.example/p/" + std::to_string(i),
                   i % 50 == 0 ? 404 : 200, {output("complete_analysis", analysis_json(i, pages))});
      }
    }
  }
  // The set-up's memory goes back, so the exports start from a small process.
  malloc_trim(0);
  return paths.emplace(session, file).first->second;
}

// The bytes of the session's stored outputs, in MiB.
double stored_mib(const std::string& db) {
  sqlite3* handle = nullptr;
  double bytes = 0;
  if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(handle,
                           "SELECT total(length(CAST(output_data AS BLOB))) FROM analyzer_outputs",
                           -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      bytes = sqlite3_column_double(statement, 0);
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(handle);
  return bytes / (1024.0 * 1024.0);
}

std::uintmax_t bytes_under(const fs::path& path) {
  if (!fs::is_directory(path)) return fs::exists(path) ? fs::file_size(path) : 0;
  std::uintmax_t total = 0;
  for (const auto& entry : fs::recursive_directory_iterator(path)) {
    if (entry.is_regular_file()) total += entry.file_size();
  }
  return total;
}

struct ChildReport {
  double seconds = 0;
  double cpu_seconds = 0;
  double start_mib = 0;
  double peak_mib = 0;
  char error[256] = {};
};

// One export in a child process: its time, and its resident memory at the start and at peak.
ChildReport export_in_child(const std::string& db, const std::string& session, OutputFormat format,
                            const std::string& out) {
  int fds[2];
  if (pipe(fds) != 0) std::abort();
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    ChildReport report;
    report.start_mib = bench::resident_mib();
    const auto started = std::chrono::steady_clock::now();
    const auto status = generate_report_outputs(db, session, format, out, {});
    report.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    report.peak_mib = bench::peak_rss_mib();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    report.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (!status) std::strncpy(report.error, status.message().c_str(), sizeof report.error - 1);
    if (write(fds[1], &report, sizeof report) != sizeof report) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  ChildReport report;
  if (read(fds[0], &report, sizeof report) != sizeof report) {
    std::strncpy(report.error, "the export's process ended without a report",
                 sizeof report.error - 1);
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return report;
}

void export_session(benchmark::State& state, const std::string& session, OutputFormat format) {
  const std::string& db = session_database(session);
  const fs::path out = db + "." + std::string(format_kind_name(format));
  const double stored = stored_mib(db);
  for (auto _ : state) {
    const ChildReport report = export_in_child(db, session, format, out.string());
    if (report.error[0] != '\0') {
      state.SkipWithError(report.error);
      break;
    }
    state.SetIterationTime(report.seconds);
    const double written = static_cast<double>(bytes_under(out)) / (1024.0 * 1024.0);
    state.counters["peak_mib"] = report.peak_mib - report.start_mib;
    state.counters["stored_mib"] = stored;
    state.counters["written_mib"] = written;
    state.counters["mib_per_s"] = written / report.seconds;
    // The export's processor time: a steadier figure than its duration on a busy machine.
    state.counters["cpu_s"] = report.cpu_seconds;
    fs::remove_all(out);
  }
}

void register_benchmarks() {
  const OutputFormat formats[] = {OutputFormat::kJson,         OutputFormat::kJsonl,
                                  OutputFormat::kJsonlSummary, OutputFormat::kXml,
                                  OutputFormat::kCsv,          OutputFormat::kCsvFlat,
                                  OutputFormat::kHtmlFolder,   OutputFormat::kJsonFiles,
                                  OutputFormat::kSitemap,      OutputFormat::kBrokenLinks};
  for (const char* session :
       {"pages_2500", "pages_10000", "hostile_18mb", "hostile_72mb", "hostile_215mb"}) {
    for (const OutputFormat format : formats) {
      benchmark::RegisterBenchmark(
          (std::string("export/") + session + "/" + std::string(format_kind_name(format))).c_str(),
          [session, format](benchmark::State& state) { export_session(state, session, format); })
          ->Unit(benchmark::kSecond)
          ->Iterations(1)
          ->UseManualTime();
    }
  }
}

const bool registered = (register_benchmarks(), true);

}  // namespace
}  // namespace tarvelin::output
