// Matches per second of the kinds of pattern the analyzers run, over about 1 MB of page text;
// then a hostile llms.txt, which the pattern of its links read in quadratic time, beside the
// scan that replaced it.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/regex.h"
#include "crawl_logic/site_ai_readiness_step.h"
#include "loopback_http.h"
#include "quarnel/crawler/session_slots.h"
#include "quarnel/site_ai_readiness/llms_txt.h"
#include "quarnel/site_ai_readiness/site_audit.h"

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
  static const Regex& re = Regex::builtin(R"(\b[a-zA-Z]+\b)");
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
  static const Regex& re = Regex::builtin(R"(\[([^\]]*)\]\(([^)\s]+)[^)]*\))");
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
  static const Regex& re = Regex::builtin(R"([^\p{L}\p{N}\s_-])");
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

// `piece` repeated up to `bytes`.
std::string repeated(std::string_view piece, std::size_t bytes) {
  std::string text;
  while (text.size() + piece.size() <= bytes) text += piece;
  return text;
}

// An llms.txt of one line of markdown link openings that never close, of `bytes` bytes.
std::string unclosed_links(std::size_t bytes) { return repeated("[a](b", bytes); }

// The pattern the links were read with, on the regex engine, on such a line of 500,000 bytes
// and of 512 KiB: the engine looks for the closing ")" first only in subjects of up to about
// 500 KB, so the larger line takes it quadratic time (about a minute and a half).
void BM_LlmsTxtUnclosedLinksPattern(benchmark::State& state) {
  static const Regex& link = Regex::builtin(R"(\[([^\]]*)\]\(([^)\s]+)[^)]*\))");
  const std::string line = unclosed_links(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(link.captures_all(line));
  state.SetLabel(std::to_string(line.size()) + " bytes");
}
BENCHMARK(BM_LlmsTxtUnclosedLinksPattern)
    ->Arg(500'000)
    ->Arg(ai_readiness::kSiteFileTextLimit)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The audit of such a file as large as the step reads (512 KiB), and of a normal one.
void BM_LlmsTxtAudit(benchmark::State& state) {
  const std::string text =
      state.range(0) == 0
          ? "# T\n> S\n" + unclosed_links(ai_readiness::kSiteFileTextLimit - 8)
          : "# Site\n> Summary\n" + repeated("- [Docs](https://example.com/docs \"Docs\")\n",
                                             ai_readiness::kSiteFileTextLimit - 20);
  for (auto _ : state) benchmark::DoNotOptimize(ai_readiness::check_llms_txt(text));
  state.SetLabel(state.range(0) == 0 ? "unclosed links, 512 KiB" : "links, 512 KiB");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LlmsTxtAudit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The whole site-level step against a loopback site whose llms.txt is the hostile file: both
// fetches, the audit and the count (no session, so nothing is stored).
void BM_SiteAiReadinessStepHostileLlmsTxt(benchmark::State& state) {
  const std::string llms = "# T\n> S\n" + unclosed_links(ai_readiness::kSiteFileTextLimit - 8);
  const tarvelin::bench::LoopbackSite site([&llms](std::string_view, std::string_view path) {
    const std::string body = path == "/llms.txt" ? llms : "User-agent: *\nAllow: /\n";
    return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
  });
  const crawler::SessionSlots no_session;
  for (auto _ : state) {
    tarvelin::run_site_ai_readiness(site.url("/"), false, "Bench/1.0", no_session);
  }
}
BENCHMARK(BM_SiteAiReadinessStepHostileLlmsTxt)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvelin::base
