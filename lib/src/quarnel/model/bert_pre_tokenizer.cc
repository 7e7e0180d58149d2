/*
 * Cuts text into words in a single pass, as views into the caller's buffer, which must outlive
 * them. word_start marks where the open word begins; white space and punctuation close that word
 * and move the mark past themselves.
 */
#include "quarnel/model/bert_pre_tokenizer.h"

#include <cstddef>

#include "base/unicode.h"
#include "base/utf8.h"

namespace tarvelin::model {
namespace {

// ASCII punctuation includes the symbols $ + < = > ^ ` | ~, which Unicode files elsewhere.
bool is_punctuation(char32_t c) noexcept {
  if (c < 0x80) {
    return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) ||
           (c >= 123 && c <= 126);
  }
  return base::general_category(c).front() == 'P';
}

}  // namespace

std::vector<std::string_view> bert_pre_tokenize(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t word_start = 0;
  const auto close_word = [&](std::size_t end) {
    // An empty run adds no word. In "ab, c" the comma closes "ab" and adds itself, the blank then
    // finds nothing open, and "c" is closed after the loop.
    if (end > word_start) words.push_back(text.substr(word_start, end - word_start));
  };
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t c = base::next_code_point(text, pos);
    if (base::is_white_space(c)) {
      close_word(start);
      word_start = pos;
    } else if (is_punctuation(c)) {
      close_word(start);
      words.push_back(text.substr(start, pos - start));
      word_start = pos;
    }
  }
  close_word(text.size());
  return words;
}

}  // namespace tarvelin::model
