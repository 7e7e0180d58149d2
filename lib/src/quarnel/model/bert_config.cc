/*
 * Turns configuration text into a BertConfig in two stages: the text is parsed into a JSON value,
 * then each known member is looked up and copied into its field. The field's C++ type picks the
 * read_field overload and with it the accepted JSON type. A mismatch is thrown as a JsonReadError
 * and caught in read_bert_config, so it reaches the caller as a result.
 */
#include "quarnel/model/bert_config.h"

#include <cstdint>
#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/json/json_text_reader.h"

namespace tarvelin::model {
namespace {

using Json = nlohmann::json;
using Kind = JsonReadError::Kind;

[[noreturn]] void wrong_type(std::string_view key, const Json& value, std::string_view expected) {
  throw JsonReadError(Kind::kInvalidType, "invalid type: " + describe_json_value(value) +
                                              ", expected " + std::string(expected) + " for `" +
                                              std::string(key) + "`");
}

void read_field(std::string_view key, const Json& value, std::size_t& out) {
  // Only a number stored as unsigned passes; one stored as signed or floating point is refused,
  // even when its value is whole.
  if (!value.is_number_unsigned() ||
      value.get<std::uint64_t>() > std::numeric_limits<std::size_t>::max()) {
    wrong_type(key, value, "usize");
  }
  out = static_cast<std::size_t>(value.get<std::uint64_t>());
}

void read_field(std::string_view key, const Json& value, double& out) {
  if (!value.is_number()) wrong_type(key, value, "f64");
  out = value.get<double>();
}

void read_field(std::string_view key, const Json& value, bool& out) {
  if (!value.is_boolean()) wrong_type(key, value, "a boolean");
  out = value.get<bool>();
}

void read_field(std::string_view key, const Json& value, std::string& out) {
  if (!value.is_string()) wrong_type(key, value, "a string");
  out = value.get<std::string>();
}

// The plain overloads must stand above this template, and read_member below it: argument-dependent
// lookup does not search this namespace, so an overload declared later would not be found for the
// inner call.
template <typename T>
void read_field(std::string_view key, const Json& value, std::optional<T>& out) {
  if (value.is_null()) {
    out.reset();
    return;
  }
  T inner{};
  read_field(key, value, inner);
  out = std::move(inner);
}

template <typename T>
void read_member(const Json& object, std::string_view key, T& out) {
  // Absent and null differ: an absent member keeps the default, while null clears an optional
  // field and is a type error for a plain one.
  const auto found = object.find(key);
  if (found != object.end()) read_field(key, *found, out);
}

}  // namespace

JsonReadResult<BertConfig> read_bert_config(std::string_view json) {
  JsonReadResult<Json> parsed = parse_json_value(json);
  if (!parsed) return parsed.error();
  const Json& object = parsed.value();
  if (!object.is_object()) {
    return JsonReadError(Kind::kInvalidType,
                         "invalid type: " + describe_json_value(object) + ", expected a map");
  }
  BertConfig config;
  // Members are read in this order, so the first mismatch is the one reported, and the half-filled
  // record is dropped.
  try {
    read_member(object, "vocab_size", config.vocab_size);
    read_member(object, "hidden_size", config.hidden_size);
    read_member(object, "num_hidden_layers", config.num_hidden_layers);
    read_member(object, "num_attention_heads", config.num_attention_heads);
    read_member(object, "intermediate_size", config.intermediate_size);
    read_member(object, "hidden_act", config.hidden_act);
    read_member(object, "hidden_dropout_prob", config.hidden_dropout_prob);
    read_member(object, "max_position_embeddings", config.max_position_embeddings);
    read_member(object, "type_vocab_size", config.type_vocab_size);
    read_member(object, "initializer_range", config.initializer_range);
    read_member(object, "layer_norm_eps", config.layer_norm_eps);
    read_member(object, "pad_token_id", config.pad_token_id);
    read_member(object, "position_embedding_type", config.position_embedding_type);
    read_member(object, "use_cache", config.use_cache);
    read_member(object, "classifier_dropout", config.classifier_dropout);
    read_member(object, "model_type", config.model_type);
  } catch (const JsonReadError& error) {
    return error;
  }
  return config;
}

}  // namespace tarvelin::model
