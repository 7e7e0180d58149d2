// Cost of reading free text: the command interpreter's cue-word path (no model) and the query
// plan of each question form.
#include <benchmark/benchmark.h>

#include <array>
#include <string_view>

#include "quarnel/semantic/metrics_query_plan.h"
#include "quarnel/semantic/nl_command_interpreter.h"

namespace {

using tarvelin::semantic::AnchorEmbeddingCache;
using tarvelin::semantic::TextEmbedder;

constexpr std::array<std::string_view, 6> kCommands = {
    "crawl shop.test with 50 threads", "export as csv",
    "use claude sonnet for analysis",  "set rate to 500ms",
    "don't follow external links",     "how many broken links, and export them",
};

constexpr std::array<std::string_view, 8> kQuestions = {
    "how many times have I crawled www.shop.test?",
    "compare blog vs pricing pages",
    "top 10 slowest pages under /blog",
    "pages about pricing with slow ttfb over 2s",
    "which pages were crawled on shop.test",
    "average web vitals score",
    "how many critical issues on the about page",
    "How many pages are indexed?",
};

void BM_InterpretCommandByCueWords(benchmark::State& state) {
  AnchorEmbeddingCache cache;
  const auto no_model = []() -> std::optional<TextEmbedder> { return std::nullopt; };
  std::size_t i = 0;
  for (auto _ : state) {
    auto result = tarvelin::semantic::interpret_nl_command(kCommands[i++ % kCommands.size()],
                                                           no_model, cache);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_InterpretCommandByCueWords);

void BM_BuildMetricsQueryPlan(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    auto plan = tarvelin::semantic::build_metrics_query_plan(kQuestions[i++ % kQuestions.size()]);
    benchmark::DoNotOptimize(plan);
  }
}
BENCHMARK(BM_BuildMetricsQueryPlan);

}  // namespace
