// White-space handling shared by the page text extractions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace tarvelin {

// Runs of white space become one blank and both ends are dropped, in one pass; invalid UTF-8
// is replaced, so the result is valid UTF-8.
std::string collapse_white_space(std::string_view text);

// One piece of text collapsed once, to be added to several collapsed texts: its collapsed form
// and whether white space stood before and after it.
struct CollapsedPiece {
  std::string_view text;  // collapse_white_space of the piece
  bool blank_before = false;
  bool blank_after = false;
};

// Builds the collapse_white_space form of a text that arrives in pieces, as the text is
// collected, instead of collapsing a collected copy in a second pass. Pieces that are valid
// UTF-8 (the text of parsed nodes always is) give exactly what collapsing their concatenation
// gives; an ill-formed sequence becomes U+FFFD within its own piece.
class CollapsedText {
 public:
  void reserve(std::size_t bytes) { text_.reserve(bytes); }

  void append(std::string_view piece);
  // The same as append() of the piece that `collapsed` was made from.
  void append(const CollapsedPiece& collapsed) {
    if (collapsed.blank_before) pending_blank_ = !text_.empty();
    if (collapsed.text.empty()) return;
    if (pending_blank_) text_.push_back(' ');
    text_.append(collapsed.text);
    pending_blank_ = collapsed.blank_after;
  }
  // Collapses `piece` into this text, which is cleared first, and gives it as a piece; valid
  // until this text changes.
  CollapsedPiece collapse(std::string_view piece);
  // White space between pieces: one blank if more text follows.
  void separate() noexcept { pending_blank_ = !text_.empty(); }

  const std::string& text() const noexcept { return text_; }
  std::string take() noexcept { return std::move(text_); }

 private:
  std::string text_;
  bool pending_blank_ = false;
};

}  // namespace tarvelin
