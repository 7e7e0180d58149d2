#include "quarnel/analyzers/content_analyzer_sentences.h"

namespace tarvelin {
namespace {

constexpr std::string_view kSentenceMarks = ".!?";

}  // namespace

// The marks are ASCII, so byte positions are character boundaries in UTF-8 text.
std::optional<std::string_view> SentenceScanner::next() noexcept {
  const std::size_t start = text_.find_first_not_of(kSentenceMarks, position_);
  if (start == std::string_view::npos) {
    position_ = text_.size();
    return std::nullopt;
  }
  const std::size_t mark = text_.find_first_of(kSentenceMarks, start);
  if (mark == std::string_view::npos) {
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
