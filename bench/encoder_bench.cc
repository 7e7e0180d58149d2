// The sentence encoder on a random model of the real shape (12 layers, width 384, 30,522
// words): texts of 128 tokens per second on one core, beside the same matrix products alone on
// OpenBLAS. Their ratio is the share of the encoder's time spent in the products.
#include <benchmark/benchmark.h>
#include <cblas.h>

#include <memory>
#include <string>
#include <vector>

#include "quarnel/model/bert_encoder.h"
#include "quarnel/model/embedded_model_data.h"
#include "quarnel/model/embedding_generator.h"
#include "quarnel/model/wordpiece_tokenizer.h"
#include "support/bert_model_fixture.h"

namespace {

using namespace tarvelin;

constexpr int kTexts = 1000;

const model::EmbeddingGenerator& generator() {
  static const model::EmbeddingGenerator built = [] {
    const model::BertConfig config = testing::full_shape_config();
    auto weights =
        std::make_shared<const testing::TensorMap>(testing::random_bert_weights(config, 1));
    auto encoder = model::BertEncoder::create(config, weights);
    auto tokenizer =
        model::WordPieceTokenizer::from_description(model::embedded::tokenizer_description());
    return model::EmbeddingGenerator(
        std::make_shared<const model::BertEncoder>(std::move(encoder).value()),
        std::make_shared<const model::WordPieceTokenizer>(std::move(tokenizer).value()));
  }();
  return built;
}

// Texts long enough to fill all 128 positions, each a little different.
std::vector<std::string> texts() {
  std::vector<std::string> out;
  for (int i = 0; i < kTexts; ++i) {
    std::string text = "Audit " + std::to_string(i) + ":";
    for (int w = 0; w < 140; ++w) text += " word" + std::to_string((i * 7 + w) % 50);
    out.push_back(std::move(text));
  }
  return out;
}

void BM_EmbedTexts(benchmark::State& state) {
  const model::EmbeddingGenerator& embedder = generator();
  const std::vector<std::string> inputs = texts();
  for (auto _ : state) {
    for (const std::string& text : inputs) {
      benchmark::DoNotOptimize(embedder.generate_embedding(text));
    }
  }
  state.counters["texts_per_s_per_thread"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kTexts,
                         benchmark::Counter::kIsRate | benchmark::Counter::kAvgThreads);
}
BENCHMARK(BM_EmbedTexts)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_EmbedTexts)->Unit(benchmark::kMillisecond)->Iterations(1)->Threads(4)->UseRealTime();

// The encoder's matrix products for one text, with the same shapes, strides and
// transpositions, on buffers of random values.
void BM_SameMatrixProductsAlone(benchmark::State& state) {
  generator();  // the same one-thread OpenBLAS setting as the encoder
  constexpr int T = 128, H = 384, I = 1536, heads = 12, d = H / heads, layers = 12;
  std::vector<float> x(T * I, 0.01f), w(I * H, 0.02f), qkv(T * 3 * H, 0.03f),
      scores(heads * T * T, 0.001f), out(T * I);
  for (auto _ : state) {
    for (int text = 0; text < kTexts; ++text) {
      for (int layer = 0; layer < layers; ++layer) {
        for (int p = 0; p < 3; ++p) {
          cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, T, H, H, 1, x.data(), H, w.data(), H,
                      1, qkv.data() + p * H, 3 * H);
        }
        for (int h = 0; h < heads; ++h) {
          cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, T, T, d, 0.17f, qkv.data() + h * d,
                      3 * H, qkv.data() + H + h * d, 3 * H, 0, scores.data() + h * T * T, T);
        }
        for (int h = 0; h < heads; ++h) {
          cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, T, d, T, 1,
                      scores.data() + h * T * T, T, qkv.data() + 2 * H + h * d, 3 * H, 0,
                      out.data() + h * d, H);
        }
        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, T, H, H, 1, out.data(), H, w.data(), H,
                    1, x.data(), H);
        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, T, I, H, 1, x.data(), H, w.data(), H,
                    1, out.data(), I);
        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, T, H, I, 1, out.data(), I, w.data(), I,
                    1, x.data(), H);
      }
    }
    benchmark::DoNotOptimize(x.data());
  }
  state.counters["texts_per_s_per_thread"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kTexts, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SameMatrixProductsAlone)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
