// How long one page's provider analysis holds the page when the provider cannot be reached,
// with the real retry clock: a refused connection (every attempt fails at once, so the retry
// budget alone ends the wait) and a provider that takes the request and never answers (each
// attempt ends at the client's 30 s time-out). Each runs for minutes; run by hand with
// --benchmark_filter.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>

#include "base/html/document.h"
#include "loopback_listener.h"
#include "quarnel/providers/provider_page_analysis.h"

namespace {

using namespace tarvelin;

void analyze_page_against(benchmark::State& state, const std::string& base) {
  const base::html::Document document = base::html::Document::parse("<p>page</p>");
  const AiAnalyzer analyzer{"key", "gpt-5", std::nullopt};
  SendContext context;
  context.endpoints = {base, base, base, base};
  int attempts_failed = 0;
  for (auto _ : state) {
    const ProviderAnalysis result =
        openai_analyze(analyzer, document, "http://site.test/", context);
    attempts_failed += result ? 0 : 1;
  }
  state.counters["failed"] = attempts_failed;
}

void BM_RefusedProvider(benchmark::State& state) {
  const bench::LoopbackListener closed = bench::listen_on_loopback(1);
  ::close(closed.socket);  // nothing listens there any more: connections are refused
  analyze_page_against(state, "http://127.0.0.1:" + std::to_string(closed.port));
}
BENCHMARK(BM_RefusedProvider)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

void BM_SilentProvider(benchmark::State& state) {
  // Listens and never accepts: the kernel completes each connection and takes the request, and
  // no answer ever comes.
  const bench::LoopbackListener silent = bench::listen_on_loopback(64);
  analyze_page_against(state, "http://127.0.0.1:" + std::to_string(silent.port));
  ::close(silent.socket);
}
BENCHMARK(BM_SilentProvider)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
