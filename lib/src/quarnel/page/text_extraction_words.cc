#include "quarnel/page/text_extraction_words.h"

#include "base/regex.h"
#include "base/utf8.h"

namespace tarvelin {
namespace {

bool is_ascii(char c) noexcept { return static_cast<unsigned char>(c) < 0x80; }

bool is_ascii_letter(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Under Unicode rules the ASCII word characters are still exactly letters, digits and "_".
bool is_ascii_word(char c) noexcept {
  return is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '_';
}

bool is_ascii_non_word(char c) noexcept { return is_ascii(c) && !is_ascii_word(c); }

}  // namespace

std::optional<std::string_view> WordScanner::next() {
  if (const std::optional<std::string_view> word = next_in_mixed_run()) return word;
  while (position_ < text_.size()) {
    if (is_ascii_non_word(text_[position_])) {
      ++position_;
      continue;
    }
    const std::size_t start = position_;
    bool only_letters = true;
    bool only_ascii = true;
    for (; position_ < text_.size() && !is_ascii_non_word(text_[position_]); ++position_) {
      const char c = text_[position_];
      if (!is_ascii(c)) {
        only_ascii = false;
      } else if (!is_ascii_letter(c)) {
        only_letters = false;
      }
    }
    const std::string_view run = text_.substr(start, position_ - start);
    if (only_ascii) {
      if (only_letters) return run;
      continue;
    }
    mixed_run_ = run;
    mixed_position_ = 0;
    if (const std::optional<std::string_view> word = next_in_mixed_run()) return word;
  }
  return std::nullopt;
}

std::optional<std::string_view> WordScanner::next_in_mixed_run() {
  static const base::Regex& word = base::Regex::builtin(R"(\b[a-zA-Z]+\b)");
  if (mixed_run_.empty()) return std::nullopt;
  const std::optional<base::Match> match =
      word.find(base::Utf8View::trusted(mixed_run_), mixed_position_);
  if (!match) {
    mixed_run_ = {};
    return std::nullopt;
  }
  mixed_position_ = match->end;
  return match->text;
}

}  // namespace tarvelin
