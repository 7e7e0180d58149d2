// The configuration record of a BERT encoder, read from a model's JSON configuration text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/json/json_read_error.h"
#include "base/result.h"

namespace tarvelin::model {

struct BertConfig {
  std::size_t vocab_size = 30522;
  std::size_t hidden_size = 768;
  std::size_t num_hidden_layers = 12;
  std::size_t num_attention_heads = 12;
  std::size_t intermediate_size = 3072;
  std::string hidden_act = "gelu";
  double hidden_dropout_prob = 0.1;
  std::size_t max_position_embeddings = 512;
  std::size_t type_vocab_size = 2;
  double initializer_range = 0.02;
  double layer_norm_eps = 1e-12;
  std::size_t pad_token_id = 0;
  std::string position_embedding_type = "absolute";
  bool use_cache = true;
  std::optional<double> classifier_dropout;
  std::optional<std::string> model_type;
};

// Reads the sixteen fields from a JSON object; members the record does not have are ignored,
// missing ones keep the defaults above. Fails with the JSON reader's error on malformed text or
// a member of the wrong type.
JsonReadResult<BertConfig> read_bert_config(std::string_view json);

}  // namespace tarvelin::model
