/*
 * Runs a BERT encoder on the CPU, from token ids to one hidden vector per token. create() checks
 * the configuration and has a Loader resolve each tensor to a raw pointer after checking its
 * shape. forward() checks the ids, leases a Scratch from the pool, sums and normalises the
 * embeddings, and sends them through run_layer once per layer; scratch.hidden is both input and
 * output of each layer. The weights are only read, and concurrent passes share nothing mutable but
 * the pool, which its mutex guards.
 */
#include "quarnel/model/bert_encoder.h"

#include <cblas.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "quarnel/model/bert_kernels.h"

namespace tarvelin::model {
namespace {

// A tensor the encoder needs is missing or misshapen; create() turns it into its error.
struct WeightError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Gives {30522, 768} as "[30522, 768]" and an empty shape as "[]".
std::string shape_text(const std::vector<std::size_t>& shape) {
  std::string text = "[";
  for (std::size_t i = 0; i < shape.size(); ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(shape[i]);
  }
  return text + "]";
}

// The crawl's page workers each embed on their own thread; letting every matrix product fan
// out over OpenBLAS's own pool as well would multiply the threads. Set once for the process.
void use_one_blas_thread() {
  static std::once_flag once;
  std::call_once(once, [] { openblas_set_num_threads(1); });
}

// Narrows to the int that this BLAS interface takes; the size limit in create() is what keeps the
// value in range.
int blas_size(std::size_t size) { return static_cast<int>(size); }

// C[m, n] (row stride ldc) = alpha * A[m, k] * B[n, k]^T + beta * C, all row-major.
void multiply_transposed(std::size_t m, std::size_t n, std::size_t k, float alpha, const float* a,
                         std::size_t lda, const float* b, std::size_t ldb, float beta, float* c,
                         std::size_t ldc) {
  // Weights are stored as [out, in], so each output is the dot product of an input row with a
  // weight row. Transposing B expresses that without rearranging the weights.
  cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, blas_size(m), blas_size(n), blas_size(k),
              alpha, a, blas_size(lda), b, blas_size(ldb), beta, c, blas_size(ldc));
}

// C[m, n] = A[m, k] * B[k, n], all row-major with the given row strides.
void multiply(std::size_t m, std::size_t n, std::size_t k, const float* a, std::size_t lda,
              const float* b, std::size_t ldb, float* c, std::size_t ldc) {
  cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, blas_size(m), blas_size(n), blas_size(k),
              1.0f, a, blas_size(lda), b, blas_size(ldb), 0.0f, c, blas_size(ldc));
}

// Each of `rows` rows (stride `stride`) starts as the bias, for a product added with beta 1.
void fill_rows(float* out, std::size_t rows, std::size_t stride, const float* bias,
               std::size_t width) {
  for (std::size_t row = 0; row < rows; ++row) std::copy_n(bias, width, out + row * stride);
}

void add_in_place(float* target, const float* addend, std::size_t count) {
#pragma omp simd
  for (std::size_t i = 0; i < count; ++i) target[i] += addend[i];
}

}  // namespace

// Looks up tensors under one fixed name prefix and hands out pointers into the source's values
// without copying them. The encoder therefore holds the shared source for as long as it holds the
// pointers.
class BertEncoder::Loader {
 public:
  Loader(const TensorSource& source, std::string prefix)
      : source_(source), prefix_(std::move(prefix)) {}

  const float* get(const std::string& name, std::vector<std::size_t> shape) const {
    const std::string full = prefix_ + name;
    auto found = source_.tensor(full);
    if (!found) throw WeightError(found.error());
    // From here on only the bare pointer is kept, without a size. This comparison is what bounds
    // the later reads, and the order of dimensions counts: [in, out] does not pass for [out, in].
    if (found->shape != shape) {
      throw WeightError("shape mismatch for " + full + ", expected " + shape_text(shape) +
                        ", got " + shape_text(found->shape));
    }
    return found->values.data();
  }

  Linear linear(const std::string& name, std::size_t in, std::size_t out) const {
    return Linear{get(name + ".weight", {out, in}), get(name + ".bias", {out}), out, in};
  }

  Norm norm(const std::string& name, std::size_t width) const {
    return Norm{get(name + ".weight", {width}), get(name + ".bias", {width})};
  }

 private:
  const TensorSource& source_;
  std::string prefix_;
};

// The buffers of one forward pass, sized for the sequence at hand; reused, never cleared.
struct BertEncoder::Scratch {
  // Contents left from an earlier pass survive the resize, so each step must write its whole
  // output before anything reads it, by fill_rows or by a product with beta 0. A shorter sequence
  // keeps the larger capacity. With 12 heads and 512 tokens, scores takes 12 * 512 * 512 =
  // 3,145,728 floats.
  void resize(const BertConfig& config, std::size_t length) {
    hidden.resize(length * config.hidden_size);
    qkv.resize(length * 3 * config.hidden_size);
    scores.resize(config.num_attention_heads * length * length);
    context.resize(length * config.hidden_size);
    attended.resize(length * config.hidden_size);
    intermediate.resize(length * config.intermediate_size);
  }

  std::vector<float> hidden;
  std::vector<float> qkv;     // [length, 3 * hidden]: queries, keys, values side by side
  std::vector<float> scores;  // [heads, length, length]
  std::vector<float> context;
  std::vector<float> attended;
  std::vector<float> intermediate;
};

// Scratch buffers of finished passes, one per pass that ran at the same time, handed to the
// next passes; the mutex is held only to take or return one.
class BertEncoder::ScratchPool {
 public:
  // The caller owns the buffers until give_back, so no two passes can hold the same Scratch. The
  // pool grows to the largest number of passes that overlapped and does not shrink.
  std::unique_ptr<Scratch> take() {
    std::lock_guard lock(mutex_);
    if (idle_.empty()) return std::make_unique<Scratch>();
    std::unique_ptr<Scratch> scratch = std::move(idle_.back());
    idle_.pop_back();
    return scratch;
  }

  void give_back(std::unique_ptr<Scratch> scratch) {
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(scratch));
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<Scratch>> idle_;
};

// The pool sits behind a pointer because a mutex can be neither copied nor moved, while create()
// returns the encoder by value.
BertEncoder::BertEncoder(BertConfig config, std::shared_ptr<const TensorSource> weights,
                         Tables tables, std::vector<Layer> layers)
    : config_(std::move(config)),
      weights_(std::move(weights)),
      tables_(tables),
      layers_(std::move(layers)),
      scratch_(std::make_shared<ScratchPool>()) {}

base::Result<BertEncoder, std::string> BertEncoder::create(
    const BertConfig& config, std::shared_ptr<const TensorSource> weights) {
  if (config.hidden_act != "gelu") return "unsupported hidden_act " + config.hidden_act;
  if (config.position_embedding_type != "absolute") {
    return "unsupported position_embedding_type " + config.position_embedding_type;
  }
  const std::size_t sizes[] = {config.vocab_size,
                               config.hidden_size,
                               config.num_attention_heads,
                               config.intermediate_size,
                               config.max_position_embeddings,
                               config.type_vocab_size};
  // A quarter of INT_MAX leaves room for the widest row stride, 3 * hidden_size: 3 * 536,870,911 =
  // 1,610,612,733 still fits an int. The zero test also has to precede the remainder below, which
  // divides by the number of heads.
  constexpr std::size_t kLargest = INT_MAX / 4;
  if (std::any_of(std::begin(sizes), std::end(sizes),
                  [](std::size_t size) { return size == 0 || size > kLargest; })) {
    return std::string("unsupported model configuration: a size is zero or too large");
  }
  // The heads split a row evenly: 768 / 12 gives 64 columns each. With a remainder, the last
  // columns of the context buffer would belong to no head and keep stale values.
  if (config.hidden_size % config.num_attention_heads != 0) {
    return "hidden_size " + std::to_string(config.hidden_size) + " is not a multiple of " +
           std::to_string(config.num_attention_heads) + " attention heads";
  }
  if (!weights) return std::string("no weights");
  use_one_blas_thread();

  const std::size_t hidden = config.hidden_size;
  // Builds the whole encoder under one prefix, so names with and without the prefix are never
  // mixed. The first tensor that is missing or misshapen ends the attempt with a WeightError.
  const auto load = [&](const std::string& prefix) {
    const Loader loader(*weights, prefix);
    Tables tables;
    tables.words = loader.get("embeddings.word_embeddings.weight", {config.vocab_size, hidden});
    tables.positions = loader.get("embeddings.position_embeddings.weight",
                                  {config.max_position_embeddings, hidden});
    tables.types =
        loader.get("embeddings.token_type_embeddings.weight", {config.type_vocab_size, hidden});
    tables.norm = loader.norm("embeddings.LayerNorm", hidden);
    std::vector<Layer> layers;
    for (std::size_t i = 0; i < config.num_hidden_layers; ++i) {
      const std::string base = "encoder.layer." + std::to_string(i) + ".";
      Layer layer;
      layer.query = loader.linear(base + "attention.self.query", hidden, hidden);
      layer.key = loader.linear(base + "attention.self.key", hidden, hidden);
      layer.value = loader.linear(base + "attention.self.value", hidden, hidden);
      layer.attention_output = loader.linear(base + "attention.output.dense", hidden, hidden);
      layer.attention_norm = loader.norm(base + "attention.output.LayerNorm", hidden);
      layer.intermediate =
          loader.linear(base + "intermediate.dense", hidden, config.intermediate_size);
      layer.output = loader.linear(base + "output.dense", config.intermediate_size, hidden);
      layer.output_norm = loader.norm(base + "output.LayerNorm", hidden);
      layers.push_back(layer);
    }
    return BertEncoder(config, weights, tables, std::move(layers));
  };

  try {
    return load("");
  } catch (const WeightError& plain) {
    // The second attempt puts the model type before each name: "bert" turns
    // "embeddings.LayerNorm.weight" into "bert.embeddings.LayerNorm.weight". If that fails too,
    // the error of the unprefixed attempt is the one returned.
    if (!config.model_type) return std::string(plain.what());
    try {
      return load(*config.model_type + ".");
    } catch (const WeightError&) {
      return std::string(plain.what());
    }
  }
}

base::Result<std::vector<float>, std::string> BertEncoder::forward(
    std::span<const std::uint32_t> ids, std::span<const std::uint32_t> type_ids) const {
  const std::size_t length = ids.size();
  const std::size_t hidden = config_.hidden_size;
  if (length == 0) return std::string("the input sequence is empty");
  if (type_ids.size() != length) return std::string("ids and token types differ in length");
  if (length > config_.max_position_embeddings) {
    return "the input sequence of " + std::to_string(length) + " tokens exceeds the " +
           std::to_string(config_.max_position_embeddings) + " position embeddings";
  }
  // The embedding lookups below index the tables without bounds checks, so each id must be proven
  // in range first. Checking before the lease also means that a rejected input takes no buffers.
  for (std::size_t t = 0; t < length; ++t) {
    if (ids[t] >= config_.vocab_size) {
      return "token id " + std::to_string(ids[t]) + " is outside the vocabulary";
    }
    if (type_ids[t] >= config_.type_vocab_size) {
      return "token type " + std::to_string(type_ids[t]) + " is outside the type table";
    }
  }

  std::unique_ptr<Scratch> leased = scratch_->take();
  Scratch& scratch = *leased;
  scratch.resize(config_, length);
  for (std::size_t t = 0; t < length; ++t) {
    const float* word = tables_.words + std::size_t{ids[t]} * hidden;
    const float* type = tables_.types + std::size_t{type_ids[t]} * hidden;
    const float* position = tables_.positions + t * hidden;
    float* row = scratch.hidden.data() + t * hidden;
    for (std::size_t i = 0; i < hidden; ++i) row[i] = (word[i] + type[i]) + position[i];
  }
  layer_norm_rows(scratch.hidden.data(), length, hidden, tables_.norm.gamma, tables_.norm.beta,
                  static_cast<float>(config_.layer_norm_eps));
  for (const Layer& layer : layers_) run_layer(layer, scratch, length);
  // Copied, not moved, so that the Scratch keeps its allocation for the next pass. The resize made
  // the buffer exactly length * hidden floats, one row per token.
  std::vector<float> hidden_states = scratch.hidden;
  scratch_->give_back(std::move(leased));
  return hidden_states;
}

// Reads the layer's input from s.hidden and leaves the output there for the next layer. The input
// must stay intact until the first residual sum has used it.
void BertEncoder::run_layer(const Layer& layer, Scratch& s, std::size_t length) const {
  const std::size_t hidden = config_.hidden_size;
  const std::size_t heads = config_.num_attention_heads;
  const std::size_t head_size = hidden / heads;
  const std::size_t wide = 3 * hidden;
  const auto eps = static_cast<float>(config_.layer_norm_eps);

  // Queries, keys and values: three products into one [length, 3 * hidden] buffer.
  const Linear* projections[] = {&layer.query, &layer.key, &layer.value};
  for (std::size_t p = 0; p < 3; ++p) {
    // Each projection starts at its own column and steps by the wide stride, so one row holds a
    // token's query, key and value. For hidden 768 they begin at columns 0, 768 and 1536 of 2304.
    float* out = s.qkv.data() + p * hidden;
    fill_rows(out, length, wide, projections[p]->bias, hidden);
    multiply_transposed(length, hidden, hidden, 1.0f, s.hidden.data(), hidden,
                        projections[p]->weight, hidden, 1.0f, out, wide);
  }

  // Scaled dot-product attention per head, reading the heads in place.
  const auto scale = static_cast<float>(1.0 / std::sqrt(static_cast<double>(head_size)));
  for (std::size_t h = 0; h < heads; ++h) {
    // Entry [i, j] is the scaled dot product of token i's query with token j's key. With hidden
    // 768 and 12 heads, head 2 reads queries from column 128 and keys from column 896, and the
    // scale is 1 / sqrt(64) = 0.125. No mask enters the scores, so all tokens passed in attend to
    // one another.
    multiply_transposed(length, length, head_size, scale, s.qkv.data() + h * head_size, wide,
                        s.qkv.data() + hidden + h * head_size, wide, 0.0f,
                        s.scores.data() + h * length * length, length);
  }
  // The heads' score matrices lie back to back, so one call covers them all as heads * length
  // rows.
  softmax_rows(s.scores.data(), heads * length, length);
  for (std::size_t h = 0; h < heads; ++h) {
    // Each head writes its own head_size columns of the context rows, which leaves the heads side
    // by side with no separate joining step.
    multiply(length, head_size, length, s.scores.data() + h * length * length, length,
             s.qkv.data() + 2 * hidden + h * head_size, wide, s.context.data() + h * head_size,
             hidden);
  }

  // Attention output: projection, residual, normalisation.
  fill_rows(s.attended.data(), length, hidden, layer.attention_output.bias, hidden);
  multiply_transposed(length, hidden, hidden, 1.0f, s.context.data(), hidden,
                      layer.attention_output.weight, hidden, 1.0f, s.attended.data(), hidden);
  // s.hidden still holds the layer's input here, which is the residual.
  add_in_place(s.attended.data(), s.hidden.data(), length * hidden);
  layer_norm_rows(s.attended.data(), length, hidden, layer.attention_norm.gamma,
                  layer.attention_norm.beta, eps);

  // Feed-forward block: widen, GELU, narrow, residual, normalisation.
  const std::size_t inner = config_.intermediate_size;
  fill_rows(s.intermediate.data(), length, inner, layer.intermediate.bias, inner);
  multiply_transposed(length, inner, hidden, 1.0f, s.attended.data(), hidden,
                      layer.intermediate.weight, hidden, 1.0f, s.intermediate.data(), inner);
  gelu_erf(s.intermediate.data(), length * inner);
  // The layer's input is no longer needed, so its buffer takes the output. s.attended must survive
  // until the sum below, where it is the second residual.
  fill_rows(s.hidden.data(), length, hidden, layer.output.bias, hidden);
  multiply_transposed(length, hidden, inner, 1.0f, s.intermediate.data(), inner,
                      layer.output.weight, inner, 1.0f, s.hidden.data(), hidden);
  add_in_place(s.hidden.data(), s.attended.data(), length * hidden);
  layer_norm_rows(s.hidden.data(), length, hidden, layer.output_norm.gamma, layer.output_norm.beta,
                  eps);
}

}  // namespace tarvelin::model
