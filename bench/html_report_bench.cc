// The HTML report folder of a large session: 10,000 stored pages, each with a complete analysis
// (~8 KB: links, resources, n-grams, accessibility) and an issue list, one in ten with field
// data, written as page files and an index. Reports pages per second, and the peak memory of
// the export alone (the set-up's is cleared first) for 2,500 and for 10,000 pages, so growth
// with the page count shows.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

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

// Word indexes are taken modulo this. With the present constants the highest is 199 * 13 + 39 * 7
// + 2 = 2862, so nothing wraps.
constexpr int kVocabulary = 3000;
constexpr int kTopics = 200;
constexpr int kTopicWords = 40;

std::string word(int index) { return "w" + std::to_string(index); }

// N-grams drawn from the page's topic, so that sessions share their vocabulary the way pages of
// one site do: about 3,000 words, 300,000 word pairs and a growing set of triples.
nlohmann::json ngrams(int page, int size, int count, std::mt19937& random) {
  // Keyed by the text, so a repeated n-gram overwrites its earlier count and the result can hold
  // fewer than `count` entries. Single words show it most: a topic offers only 40, however many
  // are drawn.
  nlohmann::json counts = nlohmann::json::object();
  const int topic = page % kTopics;
  std::uniform_int_distribution<int> pick(0, kTopicWords - 1);
  for (int i = 0; i < count; ++i) {
    std::string text;
    for (int n = 0; n < size; ++n) {
      if (n > 0) text += ' ';
      // Page 205 has topic 5, so its words start at 65. For a pair, picks of 2 and 3 give 65 + 14
      // + 0 and 65 + 21 + 1, which is "w79 w87".
      text += word((topic * 13 + pick(random) * 7 + n) % kVocabulary);
    }
    counts[text] = 1 + static_cast<int>(random() % 9);
  }
  return counts;
}

// Only the n-grams use the generator; the rest follows from the page number. As the generator is
// shared by all pages, changing the order or number of draws changes the data of every later page.
std::string analysis_json(int page, std::mt19937& random) {
  const std::string base = "https://bench.example/";
  nlohmann::json analysis = nlohmann::json::object();
  analysis["title"] = "Product page " + std::to_string(page) + " — Bench & Co";
  analysis["description"] = "A page of the HTML report benchmark, number " + std::to_string(page);
  analysis["author"] = "Bench Team";
  analysis["og_title"] = "Product " + std::to_string(page);
  analysis["og_image"] = base + "img/og" + std::to_string(page) + ".png";
  analysis["total_word_count"] = 800 + page % 100;
  analysis["web_vitals_score"] = 70.5 + page % 30;
  analysis["web_vitals_recommendations"] = {"Compress images", "Defer offscreen scripts"};
  analysis["ssl_expiration_date"] = "2030-01-01T00:00:00Z";
  nlohmann::json internal = nlohmann::json::array();
  // Links run from the page itself to the 39 after it, wrapping at 10,000: page 9,990 links on to
  // page 29. In the 2,500-page session the last pages link to pages that session does not store.
  for (int i = 0; i < 40; ++i) internal.push_back(base + "p/" + std::to_string((page + i) % 10000));
  analysis["internal_links"] = internal;
  analysis["external_links"] = {"https://other.example/a", "https://other.example/b"};
  analysis["images"] = {base + "img/a.png", base + "img/b.png", base + "img/c.png"};
  analysis["scripts"] = {base + "app.js"};
  analysis["stylesheets"] = {base + "site.css"};
  // The extra braces around the violation make "violations" an array of one object; without them
  // it would be the object itself.
  analysis["accessibility_analysis"] = {{"score", 82.5},
                                        {"violations",
                                         {{{"guideline", "1.1.1"},
                                           {"key", "a11y.img_alt"},
                                           {"link", "https://help.example/alt"},
                                           {"message", "Image without alt text"},
                                           {"element", "<img src=\"/img/a.png\" class=\"hero\">"},
                                           {"location", {{"line", 40}, {"column", 7}}}}}}};
  analysis["ngrams_1"] = ngrams(page, 1, 150, random);
  analysis["ngrams_2"] = ngrams(page, 2, 100, random);
  analysis["ngrams_3"] = ngrams(page, 3, 50, random);
  return analysis.dump();
}

constexpr char kWarnings[] =
    R"([{"message":"Title is 72 characters","key":"meta.title_long","link":"https://help.example/t","severity":"medium"},
{"message":"Missing essential meta tag: viewport","key":"meta.viewport","link":"https://help.example/v","severity":"high"},
{"message":"Image without alt","key":"a11y.img_alt","link":"https://help.example/a","severity":"low"}])";

constexpr char kFieldVitals[] =
    R"({"cls":0.05,"fcp_ms":900,"form_factor":"All","inp_ms":180,"key":"k","lcp_ms":2100,"period_first":"2025-01-01","period_last":"2025-01-28","scope":"Url","ttfb_ms":300})";

// Used both to store a session and to export it, so the two must agree on the page count.
std::string session_id(int pages) { return "1767225600-html" + std::to_string(pages); }

// Builds one file holding both sessions on the first call, and later calls return the same path.
// The 12,500 pages carry 64,000,000 bytes of HTML before any analysis.
const std::string& database_path() {
  static const std::string path = [] {
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("tarvelin_html_bench_" + std::to_string(getpid()) + ".db"))
                                 .string();
    auto database = storage::open_crawl_database(file);
    if (!database) std::abort();
    // The lock lasts only for the one statement, so it is not held while the inserts run.
    const auto run = [&](const char* sql) {
      auto lock = database->lock();
      sqlite3_exec(lock.get(), sql, nullptr, nullptr, nullptr);
    };
    // The fixed seed gives the same n-grams on each run with the same standard library.
    std::mt19937 random(7);
    const std::string html(5 * 1024, 'x');
    run("BEGIN");  // one transaction: the set-up is not what is measured
    for (int pages : {2500, 10000}) {
      (void)storage::insert_crawl_metadata(
          *database, storage::CrawlMetadataRecord::create(
                         session_id(pages), "https://bench.example/", "26.11.18", "{}"));
      for (int i = 0; i < pages; ++i) {
        auto page = storage::PageRecord::create("https://bench.example/p/" + std::to_string(i),
                                                html, {}, {}, 200, "{}", "26.11.18", std::nullopt,
                                                std::nullopt, std::nullopt);
        // The page goes in first because its outputs are stored under the id this returns.
        auto id = storage::insert_page(*database, page, session_id(pages));
        if (!id) std::abort();
        const auto add = [&](const char* name, std::string data) {
          storage::AnalyzerOutputRecord output;
          output.page_id = *id;
          output.analyzer_name = name;
          output.output_data = std::move(data);
          output.created_at = "2026-01-01T00:00:00Z";
          (void)storage::insert_analyzer_output(*database, output);
        };
        add("complete_analysis", analysis_json(i, random));
        // Gives 250 pages of the small session and 1,000 of the large one field data.
        if (i % 10 == 0) add("field_vitals", kFieldVitals);
        add("warnings", kWarnings);
      }
    }
    // The export receives only the file's path, so the rows must be committed before this function
    // returns.
    run("COMMIT");
    return file;
  }();
  return path;
}

// The process's peak resident memory since the last reset, in MiB.
double peak_rss_mib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // The substr drops the six characters of the label; stod skips the blanks and stops at the
    // unit. The kernel reports kB, so 204800 becomes 200 MiB. Without such a line the result is 0.
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

// On Linux, writing 5 here sets the peak back to the current resident size, not to zero. The
// temporary stream closes at the end of the statement, so the reset is done on return.
void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }

void export_html_folder(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  // Must come before the reset, since the first call builds the database and its memory peak would
  // otherwise count as the export's.
  const std::string db = database_path();
  const std::string out = db + ".html" + std::to_string(pages);
  reset_peak_rss();
  // Taken just after the reset, this is the starting level; the export's own growth is
  // peak_rss_mib minus this.
  const double before = peak_rss_mib();
  for (auto _ : state) {
    const auto status =
        generate_report_outputs(db, session_id(pages), OutputFormat::kHtmlFolder, out, {});
    if (!status) state.SkipWithError(status.message().c_str());
  }
  // Read before the clean-up below, so that removing the folder cannot raise the figure.
  state.counters["peak_rss_mib"] = peak_rss_mib();
  state.counters["rss_before_mib"] = before;
  // pages is the count for one iteration, which this flag scales by the iterations and divides by
  // the time: 2,500 pages in 5 seconds give 500.
  state.counters["pages_per_s"] =
      benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsIterationInvariantRate);
  std::filesystem::remove_all(out);
}

// One iteration each, so the peak belongs to a single export.
BENCHMARK(export_html_folder)->Arg(2500)->Arg(10000)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace tarvelin::output
