// Small and full-shape BERT models with random weights, written as safetensors files the way a
// published model is laid out, for the sentence encoder's tests and the crawl's model step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "quarnel/model/bert_config.h"
#include "quarnel/model/embedding_generator.h"
#include "quarnel/model/tensor_source.h"

namespace tarvelin::testing {

struct TensorData {
  std::vector<std::size_t> shape;
  std::vector<float> values;
};

// By name, in the order safetensors writers use (sorted).
using Tensors = std::map<std::string, TensorData>;

// Tensors held in memory as a tensor source, for models that need no file.
class TensorMap final : public model::TensorSource {
 public:
  explicit TensorMap(Tensors tensors) : tensors_(std::move(tensors)) {}
  base::Result<model::TensorView, std::string> tensor(std::string_view name) const override;

 private:
  Tensors tensors_;
};

// A model of the built-in configuration's shape: 12 layers, width 384, 30,522 words.
model::BertConfig full_shape_config();

// A model small enough for the reference pass: 2 layers, width 16, 4 heads.
model::BertConfig tiny_config(std::size_t vocab_size);

// Every tensor of the reference BERT layout for `config`, named under `prefix` ("" or
// "bert."), with reproducible random values of the scale a trained model has (layer-norm gains
// near 1, small weights and biases, word vectors large enough to tell tokens apart).
Tensors random_bert_weights(const model::BertConfig& config, std::uint32_t seed,
                            const std::string& prefix = "");

// The safetensors form of `tensors` (all F32): the length, the header padded with blanks to a
// multiple of 8, and the data in name order.
std::string safetensors_bytes(const Tensors& tensors);

// safetensors_bytes written to `path`.
void write_safetensors(const std::filesystem::path& path, const Tensors& tensors);

// An embedding generator over the built-in tokenizer and `weights` held in memory, for the
// steps that embed page texts. An encoder narrower in words than the tokenizer fails on the
// texts with words beyond its table.
model::EmbeddingGenerator embedding_generator(const model::BertConfig& config, Tensors weights);

}  // namespace tarvelin::testing
