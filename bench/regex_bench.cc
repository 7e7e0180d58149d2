// Matches per second of the kinds of pattern the analyzers run, over about 1 MB of page text.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/regex.h"

namespace tarvelin::base {
namespace {

// An HTML-like page of about 1 MB: markup, inline styles, links, prose in several scripts.
const std::string& page_text() {
  static const std::string text = [] {
    const std::string block =
        "<div class=\"post\" style=\"color: #1a2b3c; font-size: 14px; margin: 0.5em 2rem\">\n"
        "<h2>Grüße aus Köln: a café review</h2>\n"
        "<p>Hello world, this is a sample paragraph with some words_and numbers 2024-05-17 "
        "and 12/03/2023. Visit https://example.com/path?q=1&v=2 or mail info@example.org. "
        "東京タワーの写真。 Ещё немного текста для проверки. [read more](https://example.com/more "
        "\"title\") and !important notes.</p>\n"
        "<a href=\"/docs/page-1.html\" onclick=\"window.location.href='/next'\">next page</a>\n"
        "<style>@media (max-width: 600px) { .x { color: rgb(10, 20, 30); width: 50%; } }</style>\n"
        "</div>\n";
    std::string out;
    while (out.size() < (1u << 20)) out += block;
    return out;
  }();
  return text;
}

void run_find_all(benchmark::State& state, const Regex& re) {
  const Utf8View text = Utf8View::trusted(page_text());
  std::size_t matches = 0;
  for (auto _ : state) {
    const std::vector<Match> found = re.find_all(text);
    matches += found.size();
    benchmark::DoNotOptimize(found.data());
  }
  state.counters["matches/s"] =
      benchmark::Counter(static_cast<double>(matches), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page_text().size()));
}

void BM_WordBoundaryWords(benchmark::State& state) {
  run_find_all(state, Regex::builtin(R"(\b[a-zA-Z]+\b)"));
}
BENCHMARK(BM_WordBoundaryWords)->Unit(benchmark::kMillisecond);

// Counting alone, as word counts need, builds no list of matches.
void BM_WordBoundaryCount(benchmark::State& state) {
  const Regex& re = Regex::builtin(R"(\b[a-zA-Z]+\b)");
  const Utf8View text = Utf8View::trusted(page_text());
  std::size_t matches = 0;
  for (auto _ : state) matches += re.count(text);
  state.counters["matches/s"] =
      benchmark::Counter(static_cast<double>(matches), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page_text().size()));
}
BENCHMARK(BM_WordBoundaryCount)->Unit(benchmark::kMillisecond);

void BM_CssColors(benchmark::State& state) {
  run_find_all(
      state,
      Regex::builtin(
          R"(#[0-9a-fA-F]{6}|#[0-9a-fA-F]{3}|rgb\(\s*\d+\s*,\s*\d+\s*,\s*\d+\s*\)|rgba\(\s*\d+\s*,\s*\d+\s*,\s*\d+\s*,\s*[\d.]+\s*\))"));
}
BENCHMARK(BM_CssColors)->Unit(benchmark::kMillisecond);

void BM_Dates(benchmark::State& state) {
  run_find_all(state, Regex::builtin(R"(\d{1,4}[-/\.]\d{1,2}[-/\.]\d{1,4})"));
}
BENCHMARK(BM_Dates)->Unit(benchmark::kMillisecond);

void BM_Urls(benchmark::State& state) { run_find_all(state, Regex::builtin(R"(https?://[^\s]+)")); }
BENCHMARK(BM_Urls)->Unit(benchmark::kMillisecond);

void BM_Sentences(benchmark::State& state) { run_find_all(state, Regex::builtin("[^.!?]+[.!?]")); }
BENCHMARK(BM_Sentences)->Unit(benchmark::kMillisecond);

// Capture groups of every match, as the link extraction from markdown text does.
void BM_MarkdownLinkCaptures(benchmark::State& state) {
  const Regex& re = Regex::builtin(R"(\[([^\]]*)\]\(([^)\s]+)[^)]*\))");
  const Utf8View text = Utf8View::trusted(page_text());
  std::size_t matches = 0;
  for (auto _ : state) {
    const std::vector<Captures> found = re.captures_all(text);
    matches += found.size();
    benchmark::DoNotOptimize(found.data());
  }
  state.counters["matches/s"] =
      benchmark::Counter(static_cast<double>(matches), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page_text().size()));
}
BENCHMARK(BM_MarkdownLinkCaptures)->Unit(benchmark::kMillisecond);

// Text cleaning: every character outside letters, numbers, blanks, "_" and "-" becomes a blank.
// The subject comes as std::string_view, so validation is part of the cost.
void BM_ReplaceNonWord(benchmark::State& state) {
  const Regex& re = Regex::builtin(R"([^\p{L}\p{N}\s_-])");
  for (auto _ : state) {
    std::string cleaned = re.replace_all(std::string_view(page_text()), " ");
    benchmark::DoNotOptimize(cleaned.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page_text().size()));
}
BENCHMARK(BM_ReplaceNonWord)->Unit(benchmark::kMillisecond);

// URL segment rules from a user, tried on short subjects: the cost per call dominates.
void BM_SegmentRules(benchmark::State& state) {
  std::vector<Regex> rules;
  for (const char* pattern :
       {"^https?://[^/]+/blog/", R"(/products?/\d+)", R"(\.pdf$)", "(?i)/(de|fr|es)/"}) {
    rules.push_back(*Regex::compile(pattern));
  }
  std::vector<std::string> urls;
  for (int i = 0; i < 1000; ++i) {
    urls.push_back("https://shop.example.com/" + std::string(i % 3 ? "category" : "FR") + "/item-" +
                   std::to_string(i) + (i % 7 ? ".html" : ".pdf"));
  }
  std::size_t matches = 0;
  for (auto _ : state) {
    for (const std::string& url : urls) {
      for (const Regex& rule : rules) {
        if (rule.is_match(url)) {
          ++matches;
          break;
        }
      }
    }
  }
  state.counters["urls/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * urls.size()), benchmark::Counter::kIsRate);
  state.counters["matched"] =
      static_cast<double>(matches) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SegmentRules);

}  // namespace
}  // namespace tarvelin::base
