// Sentences of a text for the content checks.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace tarvelin {

// Walks the sentences of a text from left to right: a sentence is a run of characters other
// than '.', '!' and '?' together with the one mark that ends it, so it keeps the blanks before
// it; extra marks and a last run without a mark belong to no sentence. These are the matches
// of "[^.!?]+[.!?]", found in one linear pass (a backtracking search for that pattern is
// quadratic on text without marks).
class SentenceScanner {
 public:
  explicit SentenceScanner(std::string_view text) noexcept : text_(text) {}

  // The next sentence, a view into the text; none after the last one.
  std::optional<std::string_view> next() noexcept;

 private:
  std::string_view text_;
  std::size_t position_ = 0;
};

// The number of sentences in `text`.
std::size_t count_sentences(std::string_view text) noexcept;

}  // namespace tarvelin
