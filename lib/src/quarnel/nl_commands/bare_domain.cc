#include "quarnel/nl_commands/bare_domain.h"

#include <cstddef>

#include "base/regex_classes.h"
#include "base/unicode.h"
#include "base/utf8.h"

namespace tarvelin::nl_commands {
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

class DomainScan {
 public:
  DomainScan(std::string_view text, bool with_path) : text_(text), with_path_(with_path) {}

  std::optional<std::string_view> first() const {
    std::size_t at = 0;
    while (at < text_.size()) {
      if (!is_label_char(text_[at])) {
        ++at;
        continue;
      }
      std::size_t resume = at;
      if (const std::optional<std::string_view> found = match_in_chain(at, resume)) return found;
      at = resume;
    }
    return std::nullopt;
  }

 private:
  std::size_t label_end(std::size_t at) const noexcept {
    while (at < text_.size() && is_label_char(text_[at])) ++at;
    return at;
  }

  // The match among the runs of label characters from `at` that are joined by single dots, a
  // chain: every run but the last is a label followed by its dot, and a label runs to the next
  // dot, so every start inside the chain takes the rest of the chain as its labels. A match
  // starts at \b in a run followed by a dot and ends after the top-level name of the deepest
  // run that can end one (labels are taken greedily and given back from the right); so the
  // first such start with a deeper working name is the match, and without one no start in the
  // chain matches. One pass over the chain finds both; `resume` receives the chain's end.
  std::optional<std::string_view> match_in_chain(std::size_t at, std::size_t& resume) const {
    std::optional<std::size_t> start;
    std::size_t start_run = 0;
    std::optional<std::size_t> deepest;  // where the deepest working name starts
    std::size_t deepest_run = 0;
    for (std::size_t run = 0;; ++run) {
      const std::size_t end = label_end(at);
      if (run > 0 && name_fits(at)) {
        deepest = at;
        deepest_run = run;
      }
      const bool labelled = end > at && end < text_.size() && text_[end] == '.';
      if (!labelled) {
        resume = end;
        break;
      }
      if (!start) {
        start = first_boundary(at, end);
        start_run = run;
      }
      at = end + 1;
    }
    if (!start || !deepest || deepest_run <= start_run) return std::nullopt;
    return text_.substr(*start, name_end(*deepest) - *start);
  }

  std::optional<std::size_t> first_boundary(std::size_t from, std::size_t end) const noexcept {
    for (std::size_t s = from; s < end; ++s) {
      if (base::word_boundary(text_, s)) return s;
    }
    return std::nullopt;
  }

  std::size_t letters_end(std::size_t at) const noexcept {
    while (at < text_.size() && is_ascii_letter(text_[at])) ++at;
    return at;
  }

  // Whether a top-level name can start at `at`: [a-zA-Z]{2,} taken whole (a shorter one ends
  // between two letters, never at \b) and followed by \b, which a path's "/" also gives.
  bool name_fits(std::size_t at) const noexcept {
    const std::size_t end = letters_end(at);
    return end - at >= 2 && !base::word_at(text_, end);
  }

  // Where the match whose name starts at `at` ends: after the optional path, given back until
  // \b holds, else after the name itself.
  std::size_t name_end(std::size_t at) const {
    const std::size_t end = letters_end(at);
    if (!with_path_ || end >= text_.size() || text_[end] != '/') return end;
    std::size_t path_end = end + 1;
    while (path_end < text_.size()) {
      std::size_t next;
      if (!is_path_char(base::char_at(text_, path_end, next))) break;
      path_end = next;
    }
    for (std::size_t cut = path_end; cut > end; cut = base::previous_char_start(text_, cut)) {
      if (base::word_boundary(text_, cut)) return cut;
    }
    return end;
  }

  std::string_view text_;
  bool with_path_;
};

}  // namespace

std::optional<std::string_view> find_bare_domain(std::string_view text, bool with_path) {
  if (!base::is_valid_utf8(text)) return std::nullopt;
  return DomainScan(text, with_path).first();
}

}  // namespace tarvelin::nl_commands
