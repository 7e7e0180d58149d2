// Page analysis against the HTML parse it starts with, on real-world pages: the HTML
// documentation that Debian packages install under /usr/share/doc. Both benchmarks run on one
// thread, so pages/s is per core; the analysis should cost at most four parses. Skips when
// the machine has no HTML documentation.
//
// glibc's default malloc hands the parser's large blocks back to the kernel after each page,
// so a loop of parses alone spends most of its time in page faults, far more than the same
// parses amid other work. Both benchmarks run with the trim and mmap thresholds raised, so
// they compare the work of the code rather than that churn.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/digest.h"
#include "base/html/document.h"
#include "base/url.h"
#include "doc_corpus.h"
#include "quarnel/analyzers/accessibility_analyzer.h"
#include "quarnel/analyzers/css_analyzer.h"
#include "quarnel/analyzers/internationalization_analyzer.h"
#include "quarnel/analyzers/javascript_analyzer.h"
#include "quarnel/analyzers/mobile_analyzer.h"
#include "quarnel/analyzers/performance_analyzer.h"
#include "quarnel/analyzers/run_on_document.h"
#include "quarnel/analyzers/security_analyzer.h"
#include "quarnel/analyzers/structured_data_analyzer.h"
#include "quarnel/analyzers/web_vitals_analyzer.h"
#include "quarnel/analyzers/web_vitals_summary.h"
#include "quarnel/keywords/keyword_analyzer.h"
#include "quarnel/page/page_analyzer.h"

namespace tarvelin {
namespace {

struct CorpusPage {
  std::string url;  // a URL on one site, from the file's path below the documentation root
  std::string html;
};

struct Corpus {
  std::vector<CorpusPage> pages;
  std::size_t bytes = 0;
};

const Corpus& corpus() {
  static const Corpus loaded = [] {
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    bench::DocCorpus docs = bench::load_doc_corpus();
    Corpus corpus;
    corpus.bytes = docs.bytes;
    for (bench::DocCorpusPage& page : docs.pages) {
      corpus.pages.push_back({"https://docs.example.org/" + page.path, std::move(page.html)});
    }
    return corpus;
  }();
  return loaded;
}

void report(benchmark::State& state, const Corpus& pages) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pages.bytes));
  state.counters["pages/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * pages.pages.size()), benchmark::Counter::kIsRate);
}

struct ParsedPage {
  base::html::Document document;
  base::Url url;
};

// Runs `check` on every corpus page, the pages parsed before the timing starts: the cost of
// single checks, to set against BM_ParseOnly.
template <typename Check>
void time_on_parsed_pages(benchmark::State& state, Check check) {
  const Corpus& pages = corpus();
  if (pages.pages.empty()) {
    state.SkipWithError("no HTML files under /usr/share/doc");
    return;
  }
  std::vector<ParsedPage> parsed;
  for (const CorpusPage& page : pages.pages) {
    parsed.push_back({base::html::Document::parse(page.html), *base::Url::parse(page.url)});
  }
  for (auto _ : state) {
    for (const ParsedPage& page : parsed) check(page);
  }
  report(state, pages);
}

// Runs `work` on every corpus page in each iteration, the parse included in what is timed.
template <typename Work>
void time_on_corpus(benchmark::State& state, Work work) {
  const Corpus& pages = corpus();
  if (pages.pages.empty()) {
    state.SkipWithError("no HTML files under /usr/share/doc");
    return;
  }
  for (auto _ : state) {
    for (const CorpusPage& page : pages.pages) work(page);
  }
  report(state, pages);
}

void BM_ParseOnly(benchmark::State& state) {
  time_on_corpus(state, [](const CorpusPage& page) {
    base::html::Document document = base::html::Document::parse(page.html);
    benchmark::DoNotOptimize(document.root());
  });
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);

// A digest of every corpus page's keyword signals, all five maps in their order: work on the
// keyword step must leave it unchanged.
std::string keyword_digest(const Corpus& pages) {
  base::Sha256 digest;
  const auto add_map = [&](const auto& map) {
    for (const auto& [text, value] : map) {
      digest.update(text);
      digest.update(std::string_view("\0", 1));
      // Hexadecimal floating point keeps every bit of a weight.
      char number[64];
      std::snprintf(number, sizeof number, "%a", static_cast<double>(value));
      digest.update(number);
      digest.update("\n");
    }
    digest.update("--\n");
  };
  keywords::TextProcessor processor;
  for (const CorpusPage& page : pages.pages) {
    const base::html::Document document = base::html::Document::parse(page.html);
    const keywords::KeywordSignals signals = keywords::analyze_page_keywords(processor, document);
    add_map(signals.ngrams_1);
    add_map(signals.ngrams_2);
    add_map(signals.ngrams_3);
    add_map(signals.heading_counts);
    add_map(signals.early_position_weight);
  }
  return digest.finish_hex().substr(0, 16);
}

// The parse and the page's keyword signals, as the analysis runs them on every page: the
// keyword step's own cost is the difference to BM_ParseOnly. The label is the digest of the
// signals.
void BM_ParseAndKeywords(benchmark::State& state) {
  if (!corpus().pages.empty()) state.SetLabel("signals " + keyword_digest(corpus()));
  time_on_corpus(state, [](const CorpusPage& page) {
    base::html::Document document = base::html::Document::parse(page.html);
    keywords::TextProcessor processor;
    keywords::KeywordSignals signals = keywords::analyze_page_keywords(processor, document);
    benchmark::DoNotOptimize(signals.ngrams_1.size());
  });
}
BENCHMARK(BM_ParseAndKeywords)->Unit(benchmark::kMillisecond);

// The keyword signals alone, on pages parsed before the timing starts: the keyword step's cost
// without the noise of a parse around it, to set against BM_ParseOnly.
void BM_KeywordsOnParsedPages(benchmark::State& state) {
  time_on_parsed_pages(state, [](const ParsedPage& page) {
    keywords::TextProcessor processor;
    keywords::KeywordSignals signals = keywords::analyze_page_keywords(processor, page.document);
    benchmark::DoNotOptimize(signals.ngrams_1.size());
  });
}
BENCHMARK(BM_KeywordsOnParsedPages)->Unit(benchmark::kMillisecond);

// What a page task runs on a fetched page: a new analyzer and the pipeline under the full
// audit profile, with every check this build registers.
void BM_AnalyzePageContent(benchmark::State& state) {
  const Corpus& pages = corpus();
  if (pages.pages.empty()) {
    state.SkipWithError("no HTML files under /usr/share/doc");
    return;
  }
  // The external-link check asks other sites over the network: no part of a page's own work.
  auto settings = std::make_shared<AnalyzerSettings>(AnalyzerSettings::defaults());
  settings->disable_external_links = true;
  const http::HeaderMap headers = {{"content-type", "text/html; charset=utf-8"}};
  for (auto _ : state) {
    for (const CorpusPage& page : pages.pages) {
      auto analyzer =
          PageAnalyzer::create(page.url, "https://docs.example.org", true, true, "utf-8", settings);
      if (!analyzer.ok()) {
        state.SkipWithError("a corpus page failed to analyse");
        return;
      }
      // The certificate check is a TLS handshake with the page's server, no part of the
      // page's own work either.
      analyzer->check_certificate = [](std::string_view) {
        return CertificateCheckResult(std::optional<SslCertificate>());
      };
      if (!analyze_page_content(*analyzer, page.html, headers)) {
        state.SkipWithError("a corpus page failed to analyse");
        return;
      }
      benchmark::DoNotOptimize(analyzer->warnings.data());
    }
  }
  report(state, pages);
}
BENCHMARK(BM_AnalyzePageContent)->Unit(benchmark::kMillisecond);

// The accessibility, security and internationalisation checks alone (with the page facts they
// read), on pages parsed before the timing starts: their share of a page's analysis, to
// set against BM_ParseOnly. The TLS certificate check is left out; its cost is the server's
// handshake.
void BM_AccessibilitySecurityI18nChecks(benchmark::State& state) {
  time_on_parsed_pages(state, [](const ParsedPage& page) {
    const PageFacts facts(page.document);
    std::vector<WarningOutput> issues;
    IssueList list(issues);
    AccessibilityAnalyzer accessibility;
    accessibility.check(facts, page.url, list);
    benchmark::DoNotOptimize(issues.data());
    SecurityAnalyzer security;
    benchmark::DoNotOptimize(security.analyze_security(facts, page.url));
    InternationalizationAnalyzer i18n;
    benchmark::DoNotOptimize(i18n.analyze_internationalization(facts));
  });
}

BENCHMARK(BM_AccessibilitySecurityI18nChecks)->Unit(benchmark::kMillisecond);

// The web-vitals estimates with their summary (which every page gets) and the performance and
// mobile checks, on pages parsed before the timing starts, to set against BM_ParseOnly.
void BM_WebVitalsPerformanceMobileChecks(benchmark::State& state) {
  time_on_parsed_pages(state, [](const ParsedPage& page) {
    WebVitalsAnalyzer web_vitals;
    benchmark::DoNotOptimize(run_on_document(web_vitals, page.document, page.url));
    benchmark::DoNotOptimize(summarize_web_vitals(std::move(web_vitals)).score);
    PerformanceAnalyzer performance;
    benchmark::DoNotOptimize(run_on_document(performance, page.document, page.url));
    MobileAnalyzer mobile;
    benchmark::DoNotOptimize(run_on_document(mobile, page.document, page.url));
  });
}
BENCHMARK(BM_WebVitalsPerformanceMobileChecks)->Unit(benchmark::kMillisecond);

// The CSS, structured-data and JavaScript checks alone (with the page facts they read), on
// pages parsed before the timing starts, to set against BM_ParseOnly.
void BM_CssStructuredDataJavaScriptChecks(benchmark::State& state) {
  time_on_parsed_pages(state, [](const ParsedPage& page) {
    const PageFacts facts(page.document);
    std::vector<WarningOutput> issues;
    IssueList list(issues);
    CssAnalyzer css;
    css.check(facts, page.url, list);
    StructuredDataAnalyzer structured_data;
    structured_data.check(facts, page.url, list);
    JavaScriptAnalyzer javascript;
    javascript.check(facts, page.url, list);
    benchmark::DoNotOptimize(issues.data());
  });
}
BENCHMARK(BM_CssStructuredDataJavaScriptChecks)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvelin
