// Cost of reading free text: the command interpreter's cue-word path (no model) and the query
// plan of each question form; then long hostile prompts, which must cost time linear in their
// length, beside the patterns that used to read them on the regex engine (quadratic: compare
// the pattern's growth from 16 to 64 KiB with the scan's from 64 KiB to 1 MiB).
#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <string_view>

#include "base/regex.h"
#include "quarnel/nl_commands/nl_command_interpreter.h"
#include "quarnel/questions/context_follow_up.h"
#include "quarnel/questions/metrics_query_plan.h"

namespace {

namespace base = tarvelin::base;
using tarvelin::nl_commands::AnchorEmbeddingCache;
using tarvelin::nl_commands::TextEmbedder;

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
    auto result = tarvelin::nl_commands::interpret_nl_command(kCommands[i++ % kCommands.size()],
                                                              no_model, cache);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_InterpretCommandByCueWords);

void BM_BuildMetricsQueryPlan(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    auto plan = tarvelin::questions::build_metrics_query_plan(kQuestions[i++ % kQuestions.size()]);
    benchmark::DoNotOptimize(plan);
  }
}
BENCHMARK(BM_BuildMetricsQueryPlan);

// `piece` repeated to `bytes`, after `head` and before `tail`.
std::string repeated(std::string_view head, std::string_view piece, std::size_t bytes,
                     std::string_view tail) {
  std::string text(head);
  while (text.size() + piece.size() + tail.size() <= bytes) text += piece;
  return text += tail;
}

// The hostile prompts, by kind, of `bytes` bytes.
std::string hostile_prompt(int kind, std::size_t bytes) {
  switch (kind) {
    case 0:  // dotted labels that never end in a top-level name
      return repeated("crawl ", "a.", bytes, "1");
    case 1:  // cue words whose phrase never ends
      return repeated("pages ", "about ", bytes, "#");
    case 2:  // comparisons that never end
      return repeated("", "compare a vs b ", bytes, "#");
    case 3:  // follow-up cues that never end
      return repeated("also ", "exclude only for ", bytes, "#");
    default:  // a phrase whose blanks run on and on
      return repeated("pages about", " ", bytes, "#");
  }
}

constexpr const char* kHostileNames[] = {"dotted", "abouts", "compares", "follow_ups", "blanks"};

// The pattern each kind used to meet first on the regex engine.
const base::Regex& old_pattern(int kind) {
  static const base::Regex* const patterns[] = {
      &base::Regex::builtin(R"(\b(?:[a-zA-Z0-9-]+\.)+[a-zA-Z]{2,}(?:/[\w\-\./%#\?=&~]*)?\b)"),
      &base::Regex::builtin(
          R"(about\s+([a-z0-9\-_\s]+?)(?:\s+(?:with|where|that|on|in)\b|[\?\.,!]|$))"),
      &base::Regex::builtin(R"((?i)\bcompare\s+([a-z0-9\-_\s]+?)\s+vs\.?\s+([a-z0-9\-_\s]+?))"
                            R"((?:\s+(?:topic|topics|page|pages)\b|[\?\.,!]|$))"),
      &base::Regex::builtin(
          R"((?i)\bexclude\s+([a-z0-9\-_\s]+?)(?:\s+(?:pages?|urls?)\b|[\?\.,!]|$))"),
      &base::Regex::builtin(
          R"(about\s+([a-z0-9\-_\s]+?)(?:\s+(?:with|where|that|on|in)\b|[\?\.,!]|$))"),
  };
  return *patterns[kind];
}

void set_label(benchmark::State& state) {
  state.SetLabel(std::string(kHostileNames[state.range(0)]) + " " +
                 std::to_string(state.range(1) / 1024) + " KiB");
}

// The old pattern alone, once over the prompt (as the first search of each extractor was).
void BM_HostilePromptOldPattern(benchmark::State& state) {
  const std::string prompt = hostile_prompt(static_cast<int>(state.range(0)), state.range(1));
  for (auto _ : state) benchmark::DoNotOptimize(old_pattern(state.range(0)).find(prompt));
  set_label(state);
}
BENCHMARK(BM_HostilePromptOldPattern)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {16 << 10, 32 << 10, 64 << 10}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The whole interpreter, cue words and extractors, on the prompt.
void BM_HostilePromptInterpreted(benchmark::State& state) {
  const std::string prompt = hostile_prompt(static_cast<int>(state.range(0)), state.range(1));
  AnchorEmbeddingCache cache;
  const auto no_model = []() -> std::optional<TextEmbedder> { return std::nullopt; };
  for (auto _ : state) {
    benchmark::DoNotOptimize(tarvelin::nl_commands::interpret_nl_command(prompt, no_model, cache));
  }
  set_label(state);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * prompt.size()));
}
BENCHMARK(BM_HostilePromptInterpreted)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {64 << 10, 1 << 20}})
    ->Unit(benchmark::kMillisecond);

// The question's plan, then the follow-up step on a remembered topic question.
void BM_HostilePromptPlanned(benchmark::State& state) {
  const std::string prompt = hostile_prompt(static_cast<int>(state.range(0)), state.range(1));
  tarvelin::questions::RememberedQuery last;
  last.metric = std::string(tarvelin::questions::kTopicPages);
  const tarvelin::questions::NlSessionContext context{last, true};
  for (auto _ : state) {
    tarvelin::questions::MetricsQueryPlan plan =
        tarvelin::questions::build_metrics_query_plan(prompt);
    benchmark::DoNotOptimize(tarvelin::questions::apply_follow_up(plan, context, prompt));
  }
  set_label(state);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * prompt.size()));
}
BENCHMARK(BM_HostilePromptPlanned)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {64 << 10, 1 << 20}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
