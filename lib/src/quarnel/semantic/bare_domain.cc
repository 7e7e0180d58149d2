#include "quarnel/semantic/bare_domain.h"

#include <cstddef>
#include <vector>

#include "base/regex_classes.h"
#include "base/unicode.h"

namespace tarvelin::semantic {
namespace {

bool is_ascii_letter(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// [a-zA-Z0-9-]
bool is_label_char(char c) noexcept {
  return is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '-';
}

// [\w\-\./%#\?=&~]
bool is_path_char(char32_t c) noexcept {
  switch (c) {
    case '-':
    case '.':
    case '/':
    case '%':
    case '#':
    case '?':
    case '=':
    case '&':
    case '~':
      return true;
    default:
      return base::is_word_character(c);
  }
}

struct Run {
  std::size_t start;
  std::size_t end;
};

class DomainScan {
 public:
  DomainScan(std::string_view text, bool with_path) : text_(text), with_path_(with_path) {}

  std::optional<std::string_view> first() {
    std::size_t at = 0;
    while (at < text_.size()) {
      if (!is_label_char(text_[at])) {
        ++at;
        continue;
      }
      chain_from(at);
      if (const std::optional<std::string_view> found = match_in_chain()) return found;
      at = runs_.back().end;
    }
    return std::nullopt;
  }

 private:
  std::size_t label_end(std::size_t at) const noexcept {
    while (at < text_.size() && is_label_char(text_[at])) ++at;
    return at;
  }

  // The runs of label characters from `at` that are joined by single dots: each but the last
  // is a label followed by its dot; the last (perhaps empty) is not followed by one. Every
  // start inside the chain takes the rest of the chain as its labels, since a label runs to
  // the next dot.
  void chain_from(std::size_t at) {
    runs_.clear();
    for (;;) {
      const Run run{at, label_end(at)};
      runs_.push_back(run);
      if (run.end == run.start || run.end >= text_.size() || text_[run.end] != '.') return;
      at = run.end + 1;
    }
  }

  // A match starts at \b in a run followed by a dot and ends where the top-level name after
  // the deepest dot that allows one ends; so the first such start with a deeper working
  // name than its own run is the match, and with none the whole chain holds no match.
  std::optional<std::string_view> match_in_chain() const {
    const std::size_t last = runs_.size() - 1;
    for (std::size_t i = 0; i < last; ++i) {
      for (std::size_t s = runs_[i].start; s < runs_[i].end; ++s) {
        if (!base::word_boundary(text_, s)) continue;
        for (std::size_t j = last; j > i; --j) {
          if (const std::optional<std::size_t> end = name_end(runs_[j].start)) {
            return text_.substr(s, *end - s);
          }
        }
        return std::nullopt;
      }
    }
    return std::nullopt;
  }

  // Where a match whose top-level name starts at `at` ends, if it can: [a-zA-Z]{2,} is taken
  // whole (a shorter one ends between two letters, never at \b), then the optional path,
  // whose end is given back until \b holds, else the name alone with \b after it.
  std::optional<std::size_t> name_end(std::size_t at) const {
    std::size_t end = at;
    while (end < text_.size() && is_ascii_letter(text_[end])) ++end;
    if (end - at < 2) return std::nullopt;
    if (with_path_ && end < text_.size() && text_[end] == '/') {
      std::size_t path_end = end + 1;
      while (path_end < text_.size()) {
        std::size_t next;
        if (!is_path_char(base::char_at(text_, path_end, next))) break;
        path_end = next;
      }
      for (std::size_t cut = path_end; cut > end; cut = base::previous_char_start(text_, cut)) {
        if (base::word_boundary(text_, cut)) return cut;
      }
      return end;  // a letter before "/" is a boundary
    }
    if (base::word_at(text_, end)) return std::nullopt;
    return end;
  }

  std::string_view text_;
  bool with_path_;
  std::vector<Run> runs_;
};

}  // namespace

std::optional<std::string_view> find_bare_domain(std::string_view text, bool with_path) {
  return DomainScan(text, with_path).first();
}

}  // namespace tarvelin::semantic
