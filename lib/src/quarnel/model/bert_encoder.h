// A BERT encoder (embeddings and transformer layers, no pooler) in 32-bit floats, with its
// matrix products on OpenBLAS. Built once from a tensor source and then read-only: any number
// of threads may run forward passes at once, each on scratch memory of its own (kept for the
// next pass, so a pass allocates nothing) and on one OpenBLAS thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "quarnel/model/bert_config.h"
#include "quarnel/model/tensor_source.h"

namespace tarvelin::model {

class BertEncoder {
 public:
  // Finds every tensor of the reference BERT layout ("embeddings.word_embeddings.weight",
  // "encoder.layer.0.attention.self.query.weight", ...) with the shape `config` gives; when
  // the plain names fail, tries them again under the model type's prefix ("bert.") and, when
  // that fails too, gives the first failure. Also fails for a configuration it cannot run
  // (an activation other than "gelu", relative positions, a width the heads do not divide).
  // `weights` is kept alive by the encoder.
  static base::Result<BertEncoder, std::string> create(const BertConfig& config,
                                                       std::shared_ptr<const TensorSource> weights);

  // The last layer's hidden states of one sequence, row-major [ids.size(), hidden_size],
  // with every position attending to every other (no attention mask). Fails for an empty or
  // over-long sequence and for ids outside the tables.
  base::Result<std::vector<float>, std::string> forward(
      std::span<const std::uint32_t> ids, std::span<const std::uint32_t> type_ids) const;

  const BertConfig& config() const noexcept { return config_; }

 private:
  struct Linear {
    const float* weight = nullptr;  // [out, in]
    const float* bias = nullptr;    // [out]
    std::size_t out = 0;
    std::size_t in = 0;
  };
  struct Norm {
    const float* gamma = nullptr;
    const float* beta = nullptr;
  };
  struct Layer {
    Linear query, key, value, attention_output;
    Norm attention_norm;
    Linear intermediate, output;
    Norm output_norm;
  };
  struct Tables {
    const float* words = nullptr;
    const float* positions = nullptr;
    const float* types = nullptr;
    Norm norm;
  };
  class Loader;
  struct Scratch;
  class ScratchPool;

  BertEncoder(BertConfig config, std::shared_ptr<const TensorSource> weights, Tables tables,
              std::vector<Layer> layers);

  void run_layer(const Layer& layer, Scratch& scratch, std::size_t length) const;

  BertConfig config_;
  std::shared_ptr<const TensorSource> weights_;
  Tables tables_;
  std::vector<Layer> layers_;
  std::shared_ptr<ScratchPool> scratch_;
};

}  // namespace tarvelin::model
