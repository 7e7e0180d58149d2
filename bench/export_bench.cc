// Export time and peak memory for a large session: 10,000 stored pages, each with a ~5 KB body
// and a complete analysis of ~6 KB with links and issues, written as JSON, JSON Lines and CSV.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "quarnel/output/output_format.h"
#include "quarnel/output/report_outputs.h"
#include "quarnel/storage/analyzer_output_record.h"
#include "quarnel/storage/crawl_metadata_record.h"
#include "quarnel/storage/database.h"
#include "quarnel/storage/page_record.h"
#include "quarnel/storage/statements_pages.h"
#include "quarnel/storage/statements_sessions.h"

#include <nlohmann/json.hpp>

namespace tarvelin::output {
namespace {

constexpr int kPages = 10'000;
constexpr char kSession[] = "1767225600-export";

std::string analysis_json(int page) {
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
    const std::string url = "https://bench.example/p/" + std::to_string((page + i) % kPages);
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

const std::string& database_path() {
  static const std::string path = [] {
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("tarvelin_export_bench_" + std::to_string(getpid()) + ".db"))
                                 .string();
    auto database = storage::open_crawl_database(file);
    if (!database) std::abort();
    (void)storage::insert_crawl_metadata(
        *database,
        storage::CrawlMetadataRecord::create(kSession, "https://bench.example/", "26.11.18", "{}"));
    const std::string html(5 * 1024, 'x');
    const auto run = [&](const char* sql) {
      auto lock = database->lock();
      sqlite3_exec(lock.get(), sql, nullptr, nullptr, nullptr);
    };
    run("BEGIN");  // one transaction: the set-up is not what is measured
    for (int i = 0; i < kPages; ++i) {
      auto page = storage::PageRecord::create("https://bench.example/p/" + std::to_string(i), html,
                                              {}, {}, i % 50 == 0 ? 404 : 200, "{}", "26.11.18",
                                              std::nullopt, std::nullopt, std::nullopt);
      auto id = storage::insert_page(*database, page, kSession);
      if (!id) std::abort();
      storage::AnalyzerOutputRecord output;
      output.page_id = *id;
      output.analyzer_name = "complete_analysis";
      output.output_data = analysis_json(i);
      output.created_at = "2026-01-01T00:00:00Z";
      (void)storage::insert_analyzer_output(*database, output);
    }
    run("COMMIT");
    return file;
  }();
  return path;
}

void export_session(benchmark::State& state, OutputFormat format) {
  const std::string db = database_path();
  const std::string out = db + "." + std::string(format_kind_name(format));
  for (auto _ : state) {
    const auto status = generate_report_outputs(db, kSession, format, out, {});
    if (!status) state.SkipWithError(status.message().c_str());
  }
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_mib"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.counters["pages_per_s"] = benchmark::Counter(static_cast<double>(kPages),
                                                     benchmark::Counter::kIsIterationInvariantRate);
  std::filesystem::remove(out);
}

BENCHMARK_CAPTURE(export_session, json, OutputFormat::kJson)
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(export_session, jsonl, OutputFormat::kJsonl)
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(export_session, csv, OutputFormat::kCsv)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace tarvelin::output
