// The text processor: free page text to the list of content words that keyword signals and
// n-gram counts are computed on. URLs, e-mail addresses, domain names and punctuation go; the
// rest is split into lower-cased words, and stop words, numbers, tokens that are too short or
// too long, and technical tokens (URL parts, file extensions, identifiers built with
// underscores) are dropped.
//
// Cleaning, as a sequence of passes over the text, each on the result of the one before:
//   1. every match of "https?://[^\s]+" becomes one space;
//   2. every match of "\b[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Z|a-z]{2,}\b" becomes one space;
//   3. every match of "\b([a-z0-9]+(-[a-z0-9]+)*\.)+[a-z]{2,}\b" becomes one space;
//   4. every character of "[^\p{L}\p{N}\s_-]" becomes one space;
// then the text splits into words at white space, each word is lower-cased character by
// character, and a word is kept when all of these hold: it is 3 to 50 bytes long, not made of
// decimal digits alone, not a stop word, has at least 3 alphanumeric characters, is not a
// technical word, is not an identifier with a technical part or with pieces shorter than 3
// bytes on average between its underscores, and neither begins nor ends with "_".
// Patterns are Perl-like: leftmost-first, greedy, case-sensitive, with Unicode \b, \s, \p.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelin::keywords {

class TextProcessor {
 public:
  static constexpr std::size_t min_token_length = 3;   // bytes of UTF-8
  static constexpr std::size_t max_token_length = 50;  // bytes of UTF-8
  static constexpr std::size_t ngram_min = 1;
  static constexpr std::size_t ngram_max = 3;

  // Calls visit(word) for each kept word of `text` in text order, duplicates included. The
  // view is valid only during the call. Text that is not valid UTF-8 is read with its
  // ill-formed bytes replaced by U+FFFD. Uses the processor's buffers: one call at a time.
  template <typename Visit>
  void for_each_token(std::string_view text, Visit&& visit);

 private:
  // The text after the removal passes 1 to 3, a view of `text` or of a buffer.
  std::string_view remove_links(std::string_view text);
  // The next kept word at or after `position` in cleaned text, lower-cased into the word
  // buffer; false at the end.
  bool next_token(std::string_view text, std::size_t& position, std::string_view& token);

  std::string valid_;      // the input with ill-formed UTF-8 replaced, when it had any
  std::string passes_[2];  // results of the removal passes, used in turn
  std::string word_;       // the current word, lower-cased
};

template <typename Visit>
void TextProcessor::for_each_token(std::string_view text, Visit&& visit) {
  const std::string_view cleaned = remove_links(text);
  std::size_t position = 0;
  std::string_view token;
  while (next_token(cleaned, position, token)) visit(token);
}

// The kept words of `text` in order, duplicates included.
std::vector<std::string> clean_text_tokens(TextProcessor& processor, std::string_view text);

// The text's alphanumeric and white-space characters only (others are removed, not replaced),
// its words joined by single spaces, lower-cased by the full Unicode rules for strings (a
// capital sigma that ends a word becomes the final sigma).
std::string normalize_text(std::string_view text);

}  // namespace tarvelin::keywords
