// Parsing and querying real HTML pages: the HTML documentation installed on this machine
// (/usr/share/doc and /usr/share), found when the benchmark starts. Reports bytes/s and
// pages/s; skips when the machine has no HTML documentation.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "base/html/document.h"

namespace tarvelin::base::html {
namespace {

// Pages above this size would dominate the set; the large-page benchmark takes them alone.
constexpr std::uintmax_t kMaxPageBytes = 2u << 20;
// Applied after sorting, so with 1,000 files found the first 300 by path are used.
constexpr std::size_t kMaxPages = 300;

// bytes is the sum of the sizes in pages. It leaves out largest, unless that file is also one of
// the pages.
struct PageSet {
  std::vector<std::string> pages;
  std::size_t bytes = 0;
  std::string largest;  // the largest file found, whatever its size
};

// A file that cannot be opened yields an empty string rather than an error.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

const PageSet& page_set() {
  // Runs once per process, on the first call. The benchmarks call page_set() before their timed
  // loops, so the directory walk and file reads are not measured.
  static const PageSet set = [] {
    std::vector<std::filesystem::path> found;
    std::filesystem::path largest;
    std::uintmax_t largest_size = 0;
    // The second root contains the first, so it is walked only when the first gave no page within
    // the size limit. largest carries over between the two walks.
    for (const char* root : {"/usr/share/doc", "/usr/share"}) {
      std::error_code error;
      std::filesystem::recursive_directory_iterator it(
          root, std::filesystem::directory_options::skip_permission_denied, error);
      // The error_code overloads keep an unreadable directory from throwing. A missing root sets
      // error at construction, so the loop body does not run for it.
      for (; !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        const std::filesystem::path& path = it->path();
        if (path.extension() != ".html" && path.extension() != ".htm") continue;
        std::error_code size_error;
        if (!it->is_regular_file(size_error)) continue;
        const std::uintmax_t size = it->file_size(size_error);
        if (size_error) continue;
        // Compared before the size limit is applied, so a 3 MiB file can become largest without
        // joining found. On equal sizes the first one met stays.
        if (size > largest_size) {
          largest_size = size;
          largest = path;
        }
        if (size <= kMaxPageBytes) found.push_back(path);
      }
      if (!found.empty()) break;
    }
    // Directory order is unspecified, so sorting before the cut makes the choice repeatable on an
    // unchanged machine. unique also needs equal paths side by side.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    if (found.size() > kMaxPages) found.resize(kMaxPages);
    PageSet pages;
    for (const std::filesystem::path& path : found) {
      pages.pages.push_back(read_file(path));
      pages.bytes += pages.pages.back().size();
    }
    if (!largest.empty()) pages.largest = read_file(largest);
    return pages;
  }();
  return set;
}

// Queries of the kinds the analyzers run on every page.
std::size_t run_queries(const Document& doc) {
  // The function-local statics obtain each selector once, on the first call, so later calls
  // measure the queries alone.
  static const Selector& links = Selector::builtin("a[href]");
  static const Selector& scripts = Selector::builtin("script:not([src])");
  static const Selector& description = Selector::builtin("meta[name=\"description\"]");
  static const Selector& headings = Selector::builtin("h1, h2, h3, h4, h5, h6");
  static const Selector& blocking = Selector::builtin(
      "head > link[rel='stylesheet']:not([media='print']), head > "
      "script:not([async]):not([defer])");
  static const Selector& body = Selector::builtin("body");
  // The sum mixes match counts with the byte length of the body's text. It has no meaning of its
  // own; it gives callers one value that depends on every query, so none can be optimised away.
  std::size_t found = doc.select(links).size() + doc.select(scripts).size() +
                      doc.select(headings).size() + doc.select(blocking).size();
  if (doc.select_first(description)) ++found;
  if (std::optional<Element> b = doc.select_first(body)) found += b->text().size();
  return found;
}

void report(benchmark::State& state, std::size_t bytes_per_iteration,
            std::size_t pages_per_iteration) {
  // Both figures are totals over all iterations, which the library divides by the measured time.
  // For example, 10 iterations over 300 pages in 2 seconds give 1,500 pages/s.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes_per_iteration));
  state.counters["pages/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * pages_per_iteration), benchmark::Counter::kIsRate);
}

void BM_ParsePages(benchmark::State& state) {
  const PageSet& set = page_set();
  if (set.pages.empty()) {
    state.SkipWithError("no HTML files under /usr/share/doc or /usr/share");
    return;
  }
  for (auto _ : state) {
    for (const std::string& page : set.pages) {
      // Declared inside the loop, so the document's destruction is timed along with its parsing.
      Document doc = Document::parse(page);
      benchmark::DoNotOptimize(doc.root());
    }
  }
  report(state, set.bytes, set.pages.size());
}
BENCHMARK(BM_ParsePages)->Unit(benchmark::kMillisecond);

void BM_ParseAndQueryPages(benchmark::State& state) {
  const PageSet& set = page_set();
  if (set.pages.empty()) {
    state.SkipWithError("no HTML files under /usr/share/doc or /usr/share");
    return;
  }
  for (auto _ : state) {
    for (const std::string& page : set.pages) {
      Document doc = Document::parse(page);
      benchmark::DoNotOptimize(run_queries(doc));
    }
  }
  report(state, set.bytes, set.pages.size());
}
BENCHMARK(BM_ParseAndQueryPages)->Unit(benchmark::kMillisecond);

// Queries and serialisation alone, on documents parsed once.
void BM_QueryAndSerialisePages(benchmark::State& state) {
  const PageSet& set = page_set();
  if (set.pages.empty()) {
    state.SkipWithError("no HTML files under /usr/share/doc or /usr/share");
    return;
  }
  std::vector<Document> docs;
  // All documents stay alive together through the timed loop, so memory use grows with the whole
  // set.
  for (const std::string& page : set.pages) docs.push_back(Document::parse(page));
  for (auto _ : state) {
    for (const Document& doc : docs) {
      benchmark::DoNotOptimize(run_queries(doc));
      benchmark::DoNotOptimize(doc.html().size());
    }
  }
  // The byte rate counts the source text of the pages, not the serialised output.
  report(state, set.bytes, set.pages.size());
}
BENCHMARK(BM_QueryAndSerialisePages)->Unit(benchmark::kMillisecond);

void BM_ParseLargestPage(benchmark::State& state) {
  const PageSet& set = page_set();
  // Tests the text rather than the path, so a largest file that could not be read is skipped too.
  if (set.largest.empty()) {
    state.SkipWithError("no HTML files under /usr/share/doc or /usr/share");
    return;
  }
  bool truncated = false;
  for (auto _ : state) {
    Document doc = Document::parse(set.largest);
    truncated = doc.truncated();
    benchmark::DoNotOptimize(run_queries(doc));
  }
  // Read this beside the byte rate, which counts the whole file whatever the flag says.
  state.counters["truncated"] = truncated ? 1 : 0;
  report(state, set.largest.size(), 1);
}
BENCHMARK(BM_ParseLargestPage)->Unit(benchmark::kMillisecond);

// A tiny document, so that the time is the fixed cost of setting a parse up and tearing it
// down rather than the parsing itself.
void BM_ParseTinyDocument(benchmark::State& state) {
  for (auto _ : state) {
    Document doc = Document::parse("<title>t</title><p>x");
    benchmark::DoNotOptimize(doc.root());
  }
  state.counters["documents/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParseTinyDocument)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tarvelin::base::html
