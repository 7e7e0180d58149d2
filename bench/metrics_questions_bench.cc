// Questions about a stored crawl of 10,000 pages: milliseconds per question kind, from opening
// the database to the finished answer. The session is generated once per run: every page with
// a "complete_analysis" output of realistic size (TTFB, web-vitals score, issues, n-grams) and a
// "warnings" output, and a page-vector row with a title.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "quarnel/questions/metrics_question_engine.h"
#include "quarnel/storage/database.h"

namespace tarvelin::bench {
namespace {

constexpr int kPages = 10'000;
constexpr const char* kSession = "bench-session";

const char* const kTopics[] = {"pricing", "blog", "careers", "docs", "garden tools"};

std::string analysis_json(int i) {
  nlohmann::json output;
  output["url"] = "https://shop.test/page/" + std::to_string(i);
  output["ttfb_millis"] = 50 + (i * 37) % 3000;
  output["web_vitals_score"] = 40.0 + (i % 60);
  nlohmann::json issues = nlohmann::json::array();
  for (int k = 0; k < 12; ++k) {
    issues.push_back({{"key", "meta.rule_" + std::to_string(k)},
                      {"message", "A finding about this page that explains what to change."},
                      {"severity", k == 0 && i % 50 == 0 ? "critical" : "medium"}});
  }
  output["issues"] = issues;
  nlohmann::json ngrams = nlohmann::json::object();
  for (int k = 0; k < 120; ++k) ngrams["word" + std::to_string((i + k) % 997)] = k + 1;
  output["ngrams_1"] = ngrams;
  return output.dump();
}

// Builds the session in `path` (a fresh crawl database) inside one transaction.
bool build_session(const std::string& path) {
  if (!storage::open_crawl_database(path)) return false;
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return false;
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_exec(db,
               "INSERT INTO crawl_metadata (crawl_session_id, start_url, start_time, app_version, "
               "crawl_config) VALUES ('bench-session', 'https://shop.test/', "
               "'2024-01-01T00:00:00+00:00', '26.11.18', '{}')",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* page = nullptr;
  sqlite3_stmt* output = nullptr;
  sqlite3_stmt* vector = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO pages (url, html_content, request_headers, response_headers, "
                     "status_code, crawl_timestamp, crawl_config, app_version, crawl_session_id) "
                     "VALUES (?1, '', '{}', '{}', ?2, '2024-01-01T00:00:00+00:00', '{}', "
                     "'26.11.18', 'bench-session')",
                     -1, &page, nullptr);
  sqlite3_prepare_v2(db,
                     "INSERT INTO analyzer_outputs (page_id, analyzer_name, output_data, "
                     "created_at) VALUES (?1, ?2, ?3, '2024-01-01T00:00:00+00:00')",
                     -1, &output, nullptr);
  sqlite3_prepare_v2(db,
                     "INSERT INTO page_vectors (url, title, vector, word_count, crawl_session_id, "
                     "ngrams_2, ngrams_3, created_at) VALUES (?1, ?2, '[]', 100, "
                     "'bench-session', '{}', '{}', '2024-01-01T00:00:00+00:00')",
                     -1, &vector, nullptr);
  for (int i = 0; i < kPages; ++i) {
    const char* section = kTopics[i % 5];
    const std::string url =
        "https://shop.test/" + std::string(section) + "/page-" + std::to_string(i);
    sqlite3_bind_text(page, 1, url.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(page, 2, i % 40 == 0 ? 404 : 200);
    sqlite3_step(page);
    sqlite3_reset(page);
    const sqlite3_int64 id = sqlite3_last_insert_rowid(db);
    const std::string analysis = analysis_json(i);
    sqlite3_bind_int64(output, 1, id);
    sqlite3_bind_text(output, 2, "complete_analysis", -1, SQLITE_STATIC);
    sqlite3_bind_text(output, 3, analysis.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(output);
    sqlite3_reset(output);
    sqlite3_bind_int64(output, 1, id);
    sqlite3_bind_text(output, 2, "warnings", -1, SQLITE_STATIC);
    sqlite3_bind_text(output, 3, R"([{"key":"meta.rule_0","severity":"medium"}])", -1,
                      SQLITE_STATIC);
    sqlite3_step(output);
    sqlite3_reset(output);
    const std::string title = "Page " + std::to_string(i) + " on " + section;
    sqlite3_bind_text(vector, 1, url.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(vector, 2, title.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(vector);
    sqlite3_reset(vector);
  }
  sqlite3_finalize(page);
  sqlite3_finalize(output);
  sqlite3_finalize(vector);
  const bool committed = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return committed;
}

// The generated database, built on first use and removed when the program ends.
class BenchDatabase {
 public:
  BenchDatabase() {
    char folder[] = "/tmp/tarvelin-metrics-bench-XXXXXX";
    if (mkdtemp(folder) != nullptr) folder_ = folder;
    path_ = folder_ + "/crawl.db";
    ok_ = !folder_.empty() && build_session(path_);
  }
  ~BenchDatabase() {
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }
  const std::string& path() const { return path_; }
  bool ok() const { return ok_; }

 private:
  std::string folder_;
  std::string path_;
  bool ok_ = false;
};

const BenchDatabase& bench_database() {
  static const BenchDatabase database;
  return database;
}

void ask(benchmark::State& state, const char* question) {
  const BenchDatabase& database = bench_database();
  if (!database.ok()) {
    state.SkipWithError("could not build the benchmark database");
    return;
  }
  std::size_t size = 0;
  for (auto _ : state) {
    auto answer = questions::query_crawl_metrics_nl(database.path(), kSession, question, true);
    if (!answer) {
      state.SkipWithError(answer.error().c_str());
      return;
    }
    size = answer->dump().size();
    benchmark::DoNotOptimize(size);
  }
  state.counters["answer_bytes"] = static_cast<double>(size);
}

#define QUESTION_BENCH(name, question) \
  BENCHMARK_CAPTURE(ask, name, question)->Unit(benchmark::kMillisecond)

QUESTION_BENCH(page_count, "How many pages are there?");
QUESTION_BENCH(broken_or_error_pages, "How many broken pages?");
QUESTION_BENCH(critical_issues, "How many critical issues?");
QUESTION_BENCH(slow_ttfb_pages, "How many pages have slow ttfb?");
QUESTION_BENCH(avg_web_vitals_score, "What is the average web vitals score?");
QUESTION_BENCH(top_n_slowest_ttfb_pages, "Top 10 slowest pages");
QUESTION_BENCH(crawled_pages_list, "List the crawled pages");
QUESTION_BENCH(page_count_trend, "Show the page count trend");
QUESTION_BENCH(last_crawled_website, "What was the last site I crawled?");
QUESTION_BENCH(crawl_count_for_domain, "How many times have I crawled shop.test?");
QUESTION_BENCH(topic_pages, "Pages about pricing plans, not about careers");
QUESTION_BENCH(topic_pages_ttfb_floor, "Pages about pricing with slow ttfb over 2s");
QUESTION_BENCH(compare_topic_page_counts, "Compare blog vs pricing pages");
QUESTION_BENCH(context_directive, "enable context memory");

// Questions of 1 MiB whose text the plan reads in linear time: dotted labels that never end in
// a top-level name, topic phrases that never end, comparisons that never end.
std::string long_question(int kind, std::size_t bytes) {
  const char* const pieces[] = {"a.", "about ", "compare a vs b ", "plans "};
  const char* const heads[] = {"How many times have I crawled ", "pages ", "", "pages about "};
  const char* const tails[] = {"1", "#", "#", "?"};
  std::string question = heads[kind];
  while (question.size() < bytes) question += pieces[kind];
  return question += tails[kind];
}

void ask_long(benchmark::State& state) {
  const std::string question = long_question(static_cast<int>(state.range(0)), 1 << 20);
  ask(state, question.c_str());
  const char* const names[] = {"dotted", "abouts", "compares"};
  state.SetLabel(names[state.range(0)]);
}
BENCHMARK(ask_long)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// One topic phrase of many words: its words are prepared once and each page is read in one
// pass, so the answer no longer costs pages times topic words (a phrase of 16 KiB took 4 s on
// this session when every page split the topic and searched for its words one by one).
void ask_long_topic(benchmark::State& state) {
  const std::string question = long_question(3, static_cast<std::size_t>(state.range(0)));
  ask(state, question.c_str());
  state.SetLabel("topic of " + std::to_string(state.range(0) >> 10) + " KiB");
}
BENCHMARK(ask_long_topic)->Arg(4 << 10)->Arg(16 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvelin::bench
