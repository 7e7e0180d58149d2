#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

#include "base/unicode.h"
#include "base/utf8.h"

namespace {

// About 300 KB of sentences in Latin, Greek, Cyrillic, Devanagari and CJK scripts, with
// digits and punctuation, so both the ASCII fast paths and ICU are exercised.
const std::string& mixed_text() {
  static const std::string text = [] {
    const char* const sentences[] = {
        "The Quick Brown Fox jumps over 13 lazy dogs. ",
        "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3 \xCE\xA3\xCE\x91\xCE\xA3, "
        "\xCE\x91\xCE\x98\xCE\x97\xCE\x9D\xCE\x91 2024. ",
        "\xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2 \xD0\x9C\xD0\x98\xD0\xA0! ",
        "\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87 "
        "\xE0\xA5\xA7\xE0\xA5\xA8\xE0\xA5\xA9 ",
        "\xE4\xB8\xAD\xE6\x96\x87\xE6\xB5\x8B\xE8\xAF\x95\xE3\x80\x82 ",
        "STRASSE \xC3\x9C"
        "BER \xC4\xB0STANBUL caf\xC3\xA9 ",
    };
    std::string out;
    for (std::size_t i = 0; out.size() < 300 * 1024; ++i) out += sentences[i % 6];
    return out;
  }();
  return text;
}

void BM_ToLower(benchmark::State& state) {
  const std::string& text = mixed_text();
  for (auto _ : state) benchmark::DoNotOptimize(tarvelin::base::to_lower(text));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ToLower);

void BM_IsAlphanumeric(benchmark::State& state) {
  const std::string& text = mixed_text();
  for (auto _ : state) {
    std::size_t count = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
      count += tarvelin::base::is_alphanumeric(tarvelin::base::next_code_point(text, pos));
    }
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_IsAlphanumeric);

}  // namespace
