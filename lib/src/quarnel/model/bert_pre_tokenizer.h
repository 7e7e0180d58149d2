// The BERT pre-tokeniser: normalised text into the words that WordPiece splits further.
#pragma once

#include <string_view>
#include <vector>

namespace tarvelin::model {

// White_Space characters separate words and is dropped; every punctuation character (ASCII
// punctuation, or a Unicode punctuation category) is a word of its own. The words view `text`.
std::vector<std::string_view> bert_pre_tokenize(std::string_view text);

}  // namespace tarvelin::model
