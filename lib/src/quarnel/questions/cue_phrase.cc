#include "quarnel/questions/cue_phrase.h"

#include <utility>

namespace tarvelin::questions {

bool StopWordEnd::operator()(std::size_t at) {
  if (at == text_.size()) return true;
  const char c = text_[at];
  if (c == '?' || c == '.' || c == ',' || c == '!') return true;
  // $ also holds before a line feed that ends the text.
  if (c == '\n' && at + 1 == text_.size()) return true;
  // A run of blanks can only be given back up to its end, where a stop word must stand.
  const std::size_t blanks_end = spaces_.end(at);
  if (blanks_end == at) return false;
  if (blanks_end != last_blanks_end_) {
    last_blanks_end_ = blanks_end;
    last_stopped_ = false;
    for (const std::string_view word : stop_words_) {
      if (stop_word_at(blanks_end, word)) {
        last_stopped_ = true;
        break;
      }
    }
  }
  return last_stopped_;
}

bool StopWordEnd::stop_word_at(std::size_t at, std::string_view word) const noexcept {
  for (const char letter : word) {
    if (letter == ' ') {
      const std::size_t blanks_end = base::regex_space_end(text_, at);
      if (blanks_end == at) return false;
      at = blanks_end;
      continue;
    }
    if (at >= text_.size()) return false;
    std::size_t next;
    const char32_t c = base::char_at(text_, at, next);
    if (caseless_ ? !base::caseless_letter_equals(c, letter) : c != char32_t(letter)) return false;
    at = next;
  }
  return !base::word_at(text_, at);
}

// [a-z0-9\-_\s]
bool LazyPhrase::in_class(std::size_t at, std::size_t& next) const noexcept {
  const char32_t c = base::char_at(text_, at, next);
  if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_') return true;
  return base::is_regex_space(c) || (caseless_ && base::is_caseless_ascii_letter(c));
}

std::optional<PhraseSpan> LazyPhrase::at(std::size_t at) {
  const std::size_t blanks_end = spaces_.end(at);
  if (blanks_end == at) return std::nullopt;
  // With every blank taken, the group starts after them and grows until an end is accepted.
  std::size_t next;
  if (blanks_end < text_.size() && in_class(blanks_end, next)) {
    if (const std::optional<std::size_t> end = first_end_from(next)) {
      return PhraseSpan{blanks_end, *end};
    }
  }
  // Else the blanks are given back one by one from the right and the group starts on the one
  // given back: a group that starts on the last blank may end after it (where the ends inside
  // the run were not tried yet), one that starts on the blank before it right after it. Ends
  // deeper in the run answer as that one does, so the two decide.
  const std::size_t last = base::previous_char_start(text_, blanks_end);
  if (last == at) return std::nullopt;
  if (ends_at_(blanks_end)) return PhraseSpan{last, blanks_end};
  const std::size_t before_last = base::previous_char_start(text_, last);
  if (before_last == at) return std::nullopt;
  if (ends_at_(last)) return PhraseSpan{before_last, last};
  return std::nullopt;
}

// The first offset from `from` on, along the run of class characters, where an end is
// accepted. A later call from inside the range of the last scan is answered from it.
std::optional<std::size_t> LazyPhrase::first_end_from(std::size_t from) {
  if (last_scan_ && from >= last_scan_->from && from <= last_scan_->limit &&
      (!last_scan_->hit || *last_scan_->hit >= from)) {
    return last_scan_->hit;
  }
  Scan scan{from, from, std::nullopt};
  for (std::size_t end = from;;) {
    if (ends_at_(end)) {
      scan.hit = end;
      scan.limit = end;
      break;
    }
    std::size_t next;
    if (end >= text_.size() || !in_class(end, next)) {
      scan.limit = end;
      break;
    }
    end = next;
  }
  last_scan_ = scan;
  return scan.hit;
}

}  // namespace tarvelin::questions
