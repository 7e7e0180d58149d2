// The words that the page's word counts and readability score count: the matches of
// "\b[a-zA-Z]+\b" under Unicode rules, found by one linear walk over the text.
#pragma once

#include <optional>
#include <string_view>

namespace tarvelin {

// Yields the words of valid UTF-8 text in order, each a view into the text.
//
// A match of the pattern is a whole run of word characters made of ASCII letters only. Runs
// between ASCII non-word characters are judged here; only a run with other characters in it,
// which may hold several words or none, goes to the pattern. Its ends border non-word
// characters, so \b sees the same there as in the whole text.
class WordScanner {
 public:
  explicit WordScanner(std::string_view text) noexcept : text_(text) {}

  std::optional<std::string_view> next();

 private:
  std::optional<std::string_view> next_in_mixed_run();

  std::string_view text_;
  std::size_t position_ = 0;
  std::string_view mixed_run_;  // a run with non-ASCII characters, searched by the pattern
  std::size_t mixed_position_ = 0;
};

}  // namespace tarvelin
