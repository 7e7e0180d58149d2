/*
 * Builds BERT models with random weights for tests, either in memory or in safetensors form. A
 * configuration fixes the tensor shapes, a seeded generator fills them in a fixed order, and the
 * resulting sorted map feeds either the safetensors writers or a TensorMap that an encoder reads
 * by name. The header and the data are produced by separate walks over the same map, so both must
 * use its order for the offsets to be right.
 */
#include "support/bert_model_fixture.h"

#include <cmath>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "quarnel/model/bert_encoder.h"
#include "quarnel/model/embedded_model_data.h"
#include "quarnel/model/wordpiece_tokenizer.h"

namespace tarvelin::testing {
namespace {

// xorshift32: fast and reproducible, so the 33 million weights of a full-shape model cost
// little time.
class Random {
 public:
  // Zero is replaced because xorshift maps a zero state to itself and would return the same number
  // for ever.
  explicit Random(std::uint32_t seed) : state_(seed == 0 ? 1 : seed) {}
  // Uniform in [-scale, scale].
  float next(float scale) {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    // Dividing by 2^32 maps the state to 0..1, which is then stretched to -1..1. With seed 1 the
    // first state is 270369, giving about -0.99987 × scale.
    return (static_cast<float>(state_) / 4294967296.0f * 2.0f - 1.0f) * scale;
  }

 private:
  std::uint32_t state_;
};

// Draws from the caller's generator, so successive tensors continue one stream. An empty shape
// yields one value, and an extent of 0 yields none.
TensorData filled(std::vector<std::size_t> shape, Random& random, float centre, float scale) {
  std::size_t count = 1;
  for (const std::size_t extent : shape) count *= extent;
  TensorData tensor{std::move(shape), std::vector<float>(count)};
  for (float& value : tensor.values) value = centre + random.next(scale);
  return tensor;
}

// The length field and the header, padded with blanks to a multiple of 8.
std::string safetensors_header(const Tensors& tensors) {
  // The ordered variant keeps insertion order: the metadata first, then the tensors as the map
  // lists them.
  nlohmann::ordered_json header = nlohmann::ordered_json::object();
  header["__metadata__"] = {{"format", "pt"}};
  // Offsets count from the start of the data section, not of the file. Tensors of 4 and 2 floats
  // get [0, 16] and [16, 24].
  std::size_t offset = 0;
  for (const auto& [name, tensor] : tensors) {
    const std::size_t bytes = tensor.values.size() * sizeof(float);
    header[name] = {
        {"dtype", "F32"}, {"shape", tensor.shape}, {"data_offsets", {offset, offset + bytes}}};
    offset += bytes;
  }
  std::string text = header.dump();
  // A text of 61 bytes gets 8 - 5 = 3 blanks. The outer modulo turns 8 into 0 when the length is
  // already a multiple.
  text.append((8 - text.size() % 8) % 8, ' ');
  std::string out(8, '\0');
  const std::uint64_t length = text.size();
  // Least significant byte first: a length of 304 (0x130) is written as 0x30, 0x01 and six zeros.
  for (int i = 0; i < 8; ++i) out[i] = static_cast<char>((length >> (8 * i)) & 0xFF);
  return out + text;
}

}  // namespace

base::Result<model::TensorView, std::string> TensorMap::tensor(std::string_view name) const {
  // The map's default comparison takes std::string keys, hence the copy of the name. An absent
  // name becomes an error result, not an exception.
  const auto found = tensors_.find(std::string(name));
  if (found == tensors_.end()) return "cannot find tensor " + std::string(name);
  return model::TensorView{found->second.shape, found->second.values};
}

// Fields not set here keep BertConfig's defaults. The width must divide evenly among the heads:
// 384 / 12 = 32 each.
model::BertConfig full_shape_config() {
  model::BertConfig config;
  config.vocab_size = 30522;
  config.hidden_size = 384;
  config.num_hidden_layers = 12;
  config.num_attention_heads = 12;
  config.intermediate_size = 1536;
  config.model_type = "bert";
  return config;
}

// Starts from the full shape so that the remaining fields match it. Each head gets 16 / 4 = 4
// values.
model::BertConfig tiny_config(std::size_t vocab_size) {
  model::BertConfig config = full_shape_config();
  config.vocab_size = vocab_size;
  config.hidden_size = 16;
  config.num_hidden_layers = 2;
  config.num_attention_heads = 4;
  config.intermediate_size = 32;
  config.max_position_embeddings = 160;
  return config;
}

Tensors random_bert_weights(const model::BertConfig& config, std::uint32_t seed,
                            const std::string& prefix) {
  // One stream serves all tensors, so adding, removing or reordering an `add` call changes the
  // values of those after it for the same seed.
  Random random(seed);
  const std::size_t h = config.hidden_size;
  const std::size_t inner = config.intermediate_size;
  Tensors tensors;
  const auto add = [&](const std::string& name, std::vector<std::size_t> shape, float centre,
                       float scale) {
    tensors[prefix + name] = filled(std::move(shape), random, centre, scale);
  };
  const auto linear = [&](const std::string& name, std::size_t in, std::size_t out) {
    // Weights are stored as {out, in}. Scaling by 1/√in keeps the spread of a sum over `in` inputs
    // independent of the width; for 16 inputs the bound is 1.5 / 4 = 0.375.
    add(name + ".weight", {out, in}, 0.0f, 1.5f / std::sqrt(static_cast<float>(in)));
    add(name + ".bias", {out}, 0.0f, 0.05f);
  };
  const auto norm = [&](const std::string& name) {
    add(name + ".weight", {h}, 1.0f, 0.1f);
    add(name + ".bias", {h}, 0.0f, 0.1f);
  };
  add("embeddings.word_embeddings.weight", {config.vocab_size, h}, 0.0f, 1.0f);
  add("embeddings.position_embeddings.weight", {config.max_position_embeddings, h}, 0.0f, 0.2f);
  add("embeddings.token_type_embeddings.weight", {config.type_vocab_size, h}, 0.0f, 0.2f);
  norm("embeddings.LayerNorm");
  for (std::size_t i = 0; i < config.num_hidden_layers; ++i) {
    const std::string layer = "encoder.layer." + std::to_string(i) + ".";
    linear(layer + "attention.self.query", h, h);
    linear(layer + "attention.self.key", h, h);
    linear(layer + "attention.self.value", h, h);
    linear(layer + "attention.output.dense", h, h);
    norm(layer + "attention.output.LayerNorm");
    // The feed-forward pair widens to `inner` and returns to `h`, 16 to 32 to 16 in the tiny
    // model, so its output can be added to its input.
    linear(layer + "intermediate.dense", h, inner);
    linear(layer + "output.dense", inner, h);
    norm(layer + "output.LayerNorm");
  }
  return tensors;
}

std::string safetensors_bytes(const Tensors& tensors) {
  std::string out = safetensors_header(tensors);
  for (const auto& [name, tensor] : tensors) {
    out.append(reinterpret_cast<const char*>(tensor.values.data()),
               tensor.values.size() * sizeof(float));
  }
  return out;
}

// Streams the values straight from the tensors, so a full-shape model is not copied into one large
// string first.
void write_safetensors(const std::filesystem::path& path, const Tensors& tensors) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  const std::string header = safetensors_header(tensors);
  out.write(header.data(), static_cast<std::streamsize>(header.size()));
  for (const auto& [name, tensor] : tensors) {
    out.write(reinterpret_cast<const char*>(tensor.values.data()),
              static_cast<std::streamsize>(tensor.values.size() * sizeof(float)));
  }
  // A stream's failed state persists, so this one check covers a failed open as well as a write
  // that failed earlier.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Turns error results into exceptions, so callers get a ready generator. The weights are moved
// into a shared TensorMap, which spares a copy of them.
model::EmbeddingGenerator embedding_generator(const model::BertConfig& config, Tensors weights) {
  auto tokenizer =
      model::WordPieceTokenizer::from_description(model::embedded::tokenizer_description());
  if (!tokenizer) throw std::runtime_error("tokenizer: " + tokenizer.error());
  auto encoder =
      model::BertEncoder::create(config, std::make_shared<const TensorMap>(std::move(weights)));
  if (!encoder) throw std::runtime_error("encoder: " + encoder.error());
  return model::EmbeddingGenerator(
      std::make_shared<const model::BertEncoder>(std::move(encoder).value()),
      std::make_shared<const model::WordPieceTokenizer>(std::move(tokenizer).value()));
}

}  // namespace tarvelin::testing
