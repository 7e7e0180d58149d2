// The sentence model's tokenizer: text to the fixed-length id sequence the encoder reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "quarnel/model/tokenizer_description.h"

namespace tarvelin::model {

// One text as the encoder takes it; the three lists have the same length.
struct Encoding {
  std::vector<std::uint32_t> ids;
  std::vector<std::uint32_t> type_ids;
  std::vector<std::uint32_t> attention_mask;  // 1 for the text's own positions, 0 for padding
};

// Read-only once built; any thread may encode.
class WordPieceTokenizer {
 public:
  // From a tokenizer description text (see read_tokenizer_description).
  static base::Result<WordPieceTokenizer, std::string> from_description(std::string_view json);

  // Special tokens are matched verbatim in the raw text; the text between them is normalised,
  // split into words and each word into the longest vocabulary pieces from its start (a word
  // longer than the per-word limit, or one with no piece for some part, is one unknown
  // token). The pieces are cut at the end to leave room for the template's tokens, framed by
  // them, and padded on the right.
  Encoding encode(std::string_view text) const;

  std::size_t vocab_size() const noexcept { return description_.vocab.size(); }

 private:
  explicit WordPieceTokenizer(TokenizerDescription description)
      : description_(std::move(description)) {}

  // Appends the pieces of `segment` (text without special tokens) until `limit` ids are held.
  void append_segment(std::string_view segment, std::vector<std::uint32_t>& ids,
                      std::size_t limit) const;
  void append_word(std::string_view word, std::vector<std::uint32_t>& ids) const;

  TokenizerDescription description_;
};

}  // namespace tarvelin::model
