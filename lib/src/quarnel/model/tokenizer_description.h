// The parts of a published tokenizer description (the JSON format of version "1.0") that a
// BERT WordPiece tokenizer needs, read and checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/result.h"
#include "quarnel/model/bert_normalizer.h"

namespace tarvelin::model {

// A token placed by the post-processor, with its token type.
struct TemplateToken {
  std::uint32_t id = 0;
  std::uint32_t type_id = 0;
};

struct TokenizerDescription {
  std::unordered_map<std::string, std::uint32_t> vocab;
  std::uint32_t unk_id = 0;
  std::string continuing_subword_prefix;
  std::size_t max_input_chars_per_word = 100;
  // Special tokens matched verbatim in the raw text, before normalisation.
  std::vector<std::pair<std::string, std::uint32_t>> special_tokens;
  std::optional<BertNormalizerOptions> normalizer;  // none: the text is used as it is
  // The single-sequence template: the tokens before and after the text, and the text's type.
  std::vector<TemplateToken> prefix;
  std::vector<TemplateToken> suffix;
  std::uint32_t sequence_type_id = 0;
  std::optional<std::size_t> max_length;  // truncation, the template's tokens included
  struct Padding {
    std::size_t length = 0;
    std::uint32_t pad_id = 0;
    std::uint32_t pad_type_id = 0;
  };
  std::optional<Padding> padding;  // to a fixed length, on the right
};

// Reads a description whose model is WordPiece, normaliser BertNormalizer (or none),
// pre-tokeniser BertPreTokenizer, post-processor TemplateProcessing (or none), truncation on
// the right and fixed padding on the right (or none). Anything else, malformed JSON, or ids
// that the vocabulary does not hold fail with a text that says what.
base::Result<TokenizerDescription, std::string> read_tokenizer_description(std::string_view json);

}  // namespace tarvelin::model
