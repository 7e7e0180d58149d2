// Crawl database throughput at the size of a large crawl: 10,000 pages, each with a ~30 KB HTML
// body and a ~10 KB analysis output, stored in one session through the handle's statements;
// then the session list and the whole session read back. Rows per second and peak memory.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "quarnel/storage/analyzer_output_record.h"
#include "quarnel/storage/crawl_metadata_record.h"
#include "quarnel/storage/database.h"
#include "quarnel/storage/page_record.h"
#include "quarnel/storage/statements_pages.h"
#include "quarnel/storage/statements_sessions.h"

namespace tarvelin::storage {
namespace {

constexpr int kPages = 10'000;
constexpr char kSession[] = "1767225600-bench0";

// A page body of about 30 KB: head, navigation, prose, links, inline script and style.
const std::string& page_html() {
  static const std::string html = [] {
    std::string out =
        "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Product page"
        "</title><meta name=\"description\" content=\"A page of the benchmark site\">"
        "<link rel=\"stylesheet\" href=\"/assets/site.css\"><style>body{margin:0;font:16px/1.5 "
        "sans-serif}.card{padding:1rem;border:1px solid #ddd}</style></head><body>"
        "<nav><a href=\"/\">Home</a> <a href=\"/shop/\">Shop</a> <a href=\"/blog/\">Blog</a></nav>";
    for (int i = 0; out.size() < 30 * 1024; ++i) {
      const std::string n = std::to_string(i);
      out += "<section class=\"card\"><h2>Section " + n +
             "</h2><p>Grüße from the review desk: this paragraph describes item " + n +
             " with enough words to look like real copy, including prices, sizes and the odd "
             "café reference.</p><a href=\"/shop/item-" +
             n + ".html\">Item " + n + "</a> <img src=\"/img/" + n + ".jpg\" alt=\"Item " + n +
             "\"></section>\n";
    }
    out += "<script>window.dataLayer=window.dataLayer||[];</script></body></html>";
    return out;
  }();
  return html;
}

// An analysis output of about 10 KB with the nesting of a page result.
const nlohmann::ordered_json& page_output() {
  static const nlohmann::ordered_json output = [] {
    nlohmann::ordered_json o;
    o["url"] = "https://bench.example/";
    o["title"] = "Product page";
    o["description"] = "A page of the benchmark site";
    o["warnings"] = nlohmann::ordered_json::array();
    for (int i = 0; i < 25; ++i) {
      o["warnings"].push_back({{"message", "Image /img/" + std::to_string(i) +
                                               ".jpg has no width and height attributes"},
                               {"key", "web_vitals.image_missing_dimensions"},
                               {"link", "https://help.example/web-vitals#dimensions"},
                               {"severity", "medium"}});
    }
    o["internal_links"] = nlohmann::ordered_json::array();
    for (int i = 0; i < 60; ++i) {
      o["internal_links"].push_back("https://bench.example/shop/item-" + std::to_string(i) +
                                    ".html");
    }
    o["web_vitals_score"] = 87.5;
    o["word_count"] = 4210;
    return o;
  }();
  return output;
}

long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The folder of the benchmark database, removed when the program ends.
class BenchFolder {
 public:
  BenchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarvelin-bench-XXXXXX");
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~BenchFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  std::string database() const { return (path_ / "crawl.db").string(); }

 private:
  std::filesystem::path path_;
};

const BenchFolder& folder() {
  static const BenchFolder f;
  return f;
}

// Stores the session with its pages and their outputs; false with a message on failure.
bool store_session(benchmark::State& state, const std::string& path) {
  std::filesystem::remove(path);
  auto db = open_crawl_database(path);
  if (!db) {
    state.SkipWithError(db.error().message().c_str());
    return false;
  }
  auto session = insert_crawl_metadata(
      *db, CrawlMetadataRecord::create(kSession, "https://bench.example/", "26.11.18", "{}"));
  if (!session) {
    state.SkipWithError(session.error().message().c_str());
    return false;
  }
  const http::HeaderMap response = {{"content-type", "text/html; charset=utf-8"},
                                    {"cache-control", "max-age=600"},
                                    {"server", "bench"}};
  for (int i = 0; i < kPages; ++i) {
    const std::string url = "https://bench.example/shop/item-" + std::to_string(i) + ".html";
    auto page_id =
        insert_page(*db,
                    PageRecord::create(url, page_html(), {}, response, 200, "{}", "26.11.18",
                                       std::nullopt, "[\"https://bench.example/\"]", "shop"),
                    kSession);
    if (!page_id) {
      state.SkipWithError(page_id.error().message().c_str());
      return false;
    }
    auto output = insert_analyzer_output(
        *db, AnalyzerOutputRecord::create(*page_id, "complete_analysis", page_output()));
    if (!output) {
      state.SkipWithError(output.error().message().c_str());
      return false;
    }
  }
  return true;
}

const std::string& stored_database(benchmark::State& state) {
  static const std::string path = [&] {
    const std::string p = folder().database();
    return store_session(state, p) ? p : std::string();
  }();
  return path;
}

void report(benchmark::State& state, std::int64_t rows) {
  state.SetItemsProcessed(rows);
  state.counters["peak_rss_MiB"] = static_cast<double>(peak_rss_kib()) / 1024.0;
}

// One page row and one output row per page, each in its own autocommit statement as the crawl
// writes them.
void BM_StorePages(benchmark::State& state) {
  const std::string path = folder().database() + ".store";
  for (auto _ : state) {
    if (!store_session(state, path)) return;
  }
  report(state, state.iterations() * kPages * 2);
  std::filesystem::remove(path);
}
BENCHMARK(BM_StorePages)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_ListSessions(benchmark::State& state) {
  const std::string& path = stored_database(state);
  if (path.empty()) return;
  auto db = open_crawl_database(path);
  if (!db) return state.SkipWithError(db.error().message().c_str());
  for (auto _ : state) {
    auto sessions = list_crawl_sessions(*db);
    if (!sessions) return state.SkipWithError(sessions.error().message().c_str());
    benchmark::DoNotOptimize(sessions->data());
  }
  report(state, state.iterations());
}
BENCHMARK(BM_ListSessions)->Unit(benchmark::kMicrosecond);

// Every page of the session with its HTML, as the report outputs read them.
void BM_LoadSessionPages(benchmark::State& state) {
  const std::string& path = stored_database(state);
  if (path.empty()) return;
  auto db = open_crawl_database(path);
  if (!db) return state.SkipWithError(db.error().message().c_str());
  std::int64_t rows = 0;
  for (auto _ : state) {
    auto pages = get_session_pages(*db, kSession);
    if (!pages) return state.SkipWithError(pages.error().message().c_str());
    rows += static_cast<std::int64_t>(pages->size());
    benchmark::DoNotOptimize(pages->data());
  }
  report(state, rows);
}
BENCHMARK(BM_LoadSessionPages)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tarvelin::storage
