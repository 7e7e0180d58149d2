#include "quarnel/analyzers/content_analyzer_sentences.h"

namespace tarvelin {
namespace {

// A test per byte: a search for any of a set of characters runs a search through the set for
// every byte of the text.
bool is_sentence_mark(char c) noexcept { return c == '.' || c == '!' || c == '?'; }

}  // namespace

// The marks are ASCII, so byte positions are character boundaries in UTF-8 text.
std::optional<std::string_view> SentenceScanner::next() noexcept {
  std::size_t start = position_;
  while (start < text_.size() && is_sentence_mark(text_[start])) ++start;
  std::size_t mark = start;
  while (mark < text_.size() && !is_sentence_mark(text_[mark])) ++mark;
  if (mark == text_.size()) {
    position_ = text_.size();
    return std::nullopt;
  }
  position_ = mark + 1;
  return text_.substr(start, position_ - start);
}

std::size_t count_sentences(std::string_view text) noexcept {
  SentenceScanner scanner(text);
  std::size_t count = 0;
  while (scanner.next()) ++count;
  return count;
}

}  // namespace tarvelin
