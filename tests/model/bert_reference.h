// A naive BERT forward pass in double precision, written from the reference model's
// definition with plain loops, to check the encoder against.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "quarnel/model/bert_config.h"
#include "support/bert_model_fixture.h"

namespace tarvelin::testing {

// Keeps every intermediate result as a matrix with one row per position. Speed is no concern here:
// plain loops are easier to compare with the definition.
class BertReference {
 public:
  BertReference(const model::BertConfig& config, const Tensors& weights)
      : config_(config), weights_(weights) {}

  // Last hidden states [ids.size()][hidden], every position attending to every other.
  std::vector<std::vector<double>> forward(const std::vector<std::uint32_t>& ids) const {
    const std::size_t n = ids.size();
    const std::size_t h = config_.hidden_size;
    Matrix x(n, std::vector<double>(h));
    for (std::size_t t = 0; t < n; ++t) {
      for (std::size_t i = 0; i < h; ++i) {
        // The tables are flat, one row of h values per entry: at width 16, unit 2 of id 3 is
        // element 50. The type table is read at i alone, which is row 0, so this pass stands for
        // inputs whose token types are all zero.
        x[t][i] = at("embeddings.word_embeddings.weight", ids[t] * h + i) +
                  at("embeddings.token_type_embeddings.weight", i) +
                  at("embeddings.position_embeddings.weight", t * h + i);
      }
    }
    x = layer_norm(x, "embeddings.LayerNorm");
    for (std::size_t l = 0; l < config_.num_hidden_layers; ++l) {
      const std::string p = "encoder.layer." + std::to_string(l) + ".";
      const Matrix q = linear(x, p + "attention.self.query");
      const Matrix k = linear(x, p + "attention.self.key");
      const Matrix v = linear(x, p + "attention.self.value");
      const std::size_t heads = config_.num_attention_heads;
      // Each head works on its own d columns of q, k and v. With h = 16 and 4 heads, head 2 would
      // use columns 8 to 11. h must be a multiple of heads, or the last columns of context stay
      // zero.
      const std::size_t d = h / heads;
      Matrix context(n, std::vector<double>(h, 0.0));
      for (std::size_t head = 0; head < heads; ++head) {
        for (std::size_t a = 0; a < n; ++a) {
          std::vector<double> scores(n);
          double largest = -1e300;
          for (std::size_t b = 0; b < n; ++b) {
            double dot = 0;
            for (std::size_t j = 0; j < d; ++j) dot += q[a][head * d + j] * k[b][head * d + j];
            scores[b] = dot / std::sqrt(static_cast<double>(d));
            largest = std::max(largest, scores[b]);
          }
          double sum = 0;
          // Softmax. Subtracting the largest score makes the largest exponent 0, so exp cannot
          // overflow and the sum is at least 1. The inner assignment stores each exponential back
          // for the loop below: scores 2 and 0 become 1 and about 0.135.
          for (double& s : scores) sum += (s = std::exp(s - largest));
          for (std::size_t b = 0; b < n; ++b) {
            for (std::size_t j = 0; j < d; ++j) {
              context[a][head * d + j] += scores[b] / sum * v[b][head * d + j];
            }
          }
        }
      }
      // The input is added back before the normalisation, not after it; the order changes the
      // result.
      const Matrix attended = layer_norm(add(linear(context, p + "attention.output.dense"), x),
                                         p + "attention.output.LayerNorm");
      Matrix inner = linear(attended, p + "intermediate.dense");
      for (auto& row : inner) {
        // The exact GELU, value times the normal distribution function, which equals erfc(-value /
        // sqrt(2)) / 2. An input of 1 gives about 0.841. A tanh approximation would differ
        // slightly.
        for (double& value : row) value = 0.5 * value * std::erfc(-value / std::sqrt(2.0));
      }
      // The second residual adds attended, the output of the attention half, not the layer's
      // original x.
      x = layer_norm(add(linear(inner, p + "output.dense"), attended), p + "output.LayerNorm");
    }
    return x;
  }

  // The sentence embedding: the mean over all positions, of unit length.
  std::vector<double> embedding(const std::vector<std::uint32_t>& ids) const {
    const Matrix hidden = forward(ids);
    std::vector<double> mean(config_.hidden_size, 0.0);
    for (const auto& row : hidden) {
      for (std::size_t i = 0; i < mean.size(); ++i) mean[i] += row[i] / hidden.size();
    }
    // Holds the squared length; the root is taken in the loop below. A mean of (3, 4) gives 25 and
    // becomes (0.6, 0.8). The ids must not be empty, as there would be no length to divide by.
    double norm = 0;
    for (const double value : mean) norm += value * value;
    for (double& value : mean) value /= std::sqrt(norm);
    return mean;
  }

 private:
  using Matrix = std::vector<std::vector<double>>;

  // Both lookups are checked, so a wrong name or an index past the table throws instead of reading
  // other memory.
  double at(const std::string& name, std::size_t index) const {
    return weights_.at(name).values.at(index);
  }

  // Weights are stored as [out, in], one row per output: with shape [32, 16], input 3 of output 2
  // is element 35.
  Matrix linear(const Matrix& x, const std::string& name) const {
    const TensorData& w = weights_.at(name + ".weight");
    const TensorData& b = weights_.at(name + ".bias");
    const std::size_t out = w.shape[0];
    const std::size_t in = w.shape[1];
    Matrix y(x.size(), std::vector<double>(out));
    for (std::size_t t = 0; t < x.size(); ++t) {
      for (std::size_t o = 0; o < out; ++o) {
        double sum = b.values[o];
        for (std::size_t i = 0; i < in; ++i) sum += x[t][i] * w.values[o * in + i];
        y[t][o] = sum;
      }
    }
    return y;
  }

  // Takes a by value and returns it as the sum, so the caller's matrix is unchanged. b needs at
  // least a's rows and columns.
  static Matrix add(Matrix a, const Matrix& b) {
    for (std::size_t t = 0; t < a.size(); ++t) {
      for (std::size_t i = 0; i < a[t].size(); ++i) a[t][i] += b[t][i];
    }
    return a;
  }

  // Normalises each position over its own units, never across positions. The variance divides by
  // the full count, and epsilon goes inside the root. A row (1, 3) has mean 2 and variance 1, so
  // it becomes about (-1, 1) before gamma and beta apply.
  Matrix layer_norm(Matrix x, const std::string& name) const {
    const TensorData& gamma = weights_.at(name + ".weight");
    const TensorData& beta = weights_.at(name + ".bias");
    for (auto& row : x) {
      double mean = 0;
      for (const double value : row) mean += value / row.size();
      double variance = 0;
      for (const double value : row) variance += (value - mean) * (value - mean) / row.size();
      for (std::size_t i = 0; i < row.size(); ++i) {
        row[i] = (row[i] - mean) / std::sqrt(variance + config_.layer_norm_eps) * gamma.values[i] +
                 beta.values[i];
      }
    }
    return x;
  }

  model::BertConfig config_;
  // A reference, not a copy: the tensors must outlive this object, so do not pass a temporary.
  const Tensors& weights_;
};

}  // namespace tarvelin::testing
