#include "quarnel/keywords/link_removal.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

#include "base/regex_classes.h"

namespace tarvelin::keywords {
namespace {

// Builds the result of a pass: the text with each reported span replaced by one space. Spans
// come in text order and do not overlap.
class Replacement {
 public:
  Replacement(std::string_view text, std::string& out) noexcept : text_(text), out_(out) {}

  void replace(std::size_t start, std::size_t end) {
    if (!replaced_) {
      out_.clear();
      replaced_ = true;
    }
    out_.append(text_.substr(copied_, start - copied_));
    out_.push_back(' ');
    copied_ = end;
  }

  bool finish() {
    if (replaced_) out_.append(text_.substr(copied_));
    return replaced_;
  }

 private:
  std::string_view text_;
  std::string& out_;
  std::size_t copied_ = 0;
  bool replaced_ = false;
};

bool is_lower(char c) noexcept { return c >= 'a' && c <= 'z'; }
bool is_letter(char c) noexcept { return is_lower(c) || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// [A-Za-z0-9._%+-]: the part of an e-mail address before "@".
bool in_local_part(char c) noexcept {
  return is_letter(c) || is_digit(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-';
}
// [A-Za-z0-9.-]: its host part.
bool in_host_part(char c) noexcept { return is_letter(c) || is_digit(c) || c == '.' || c == '-'; }
// [A-Z|a-z]: its ending, "|" included.
bool in_ending(char c) noexcept { return is_letter(c) || c == '|'; }
// [a-z0-9.-]: a domain name.
bool in_domain(char c) noexcept { return is_lower(c) || is_digit(c) || c == '.' || c == '-'; }

// The end of the run of non-white-space characters that starts at `at`.
std::size_t end_of_non_white_space(std::string_view text, std::size_t at) noexcept {
  while (at < text.size()) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
      if (byte == ' ' || (byte >= '\t' && byte <= '\r')) break;
      ++at;
      continue;
    }
    std::size_t next;
    if (base::is_regex_space(base::char_at(text, at, next))) break;
    at = next;
  }
  return at;
}

// The end of the e-mail match whose "@" is at `at`, from the part after it: a host run of
// [A-Za-z0-9.-], a dot in it (the last that works: the host part is greedy), and an ending of
// [A-Z|a-z]{2,} cut where \b holds (the longest that works). Every dot's ending stops at the
// next dot, so one pass reads each byte a bounded number of times.
std::optional<std::size_t> email_end(std::string_view text, std::size_t at) {
  std::size_t host_end = at + 1;
  while (host_end < text.size() && in_host_part(text[host_end])) ++host_end;
  // The host part before the dot takes at least one character.
  for (std::size_t dot = host_end; dot-- > at + 2;) {
    if (text[dot] != '.') continue;
    std::size_t ending_end = dot + 1;
    while (ending_end < text.size() && in_ending(text[ending_end])) ++ending_end;
    for (std::size_t end = ending_end; end >= dot + 3; --end) {
      if (base::word_boundary(text, end)) return end;
    }
  }
  return std::nullopt;
}

// A run of [a-z0-9.-] cut at its dots: each piece is a label candidate, the last piece of the
// run follows no dot.
struct Piece {
  std::size_t start;
  std::size_t end;
  bool label;  // [a-z0-9]+(-[a-z0-9]+)*
  bool trailing_hyphen;
  std::size_t suffix_start;                // a suffix that starts here or later has no "--"
  std::size_t letters_end;                 // end of the leading run of [a-z]
  bool ending;                             // [a-z]{2,} from the start, then \b
  std::optional<std::size_t> last_ending;  // see match_domains_in_run
};

// Replaces the domain matches in the run [start, end) of [a-z0-9.-] characters.
//
// A match starts at \b on a letter or digit, takes labels (each followed by a dot) greedily
// and ends with [a-z]{2,} and \b, giving labels back from the right until that holds. A label
// runs from its start to the next dot, so the labels of every start in one piece are that
// piece's rest and the following pieces: whether some start in a piece matches, and where the
// match ends, is known per piece, and the first start in the piece that is a valid label
// suffix is the match. So the run is read a bounded number of times, whatever it holds.
void match_domains_in_run(std::string_view text, std::size_t start, std::size_t end,
                          std::vector<Piece>& pieces, Replacement& replacement) {
  pieces.clear();
  for (std::size_t at = start;;) {
    Piece piece{at, at, true, false, at, at, false, std::nullopt};
    while (piece.end < end && text[piece.end] != '.') ++piece.end;
    for (std::size_t i = piece.start; i < piece.end; ++i) {
      if (text[i] == '-' && i + 1 < piece.end && text[i + 1] == '-') piece.suffix_start = i + 2;
    }
    piece.trailing_hyphen = piece.end > piece.start && text[piece.end - 1] == '-';
    piece.label = piece.end > piece.start && text[piece.start] != '-' && !piece.trailing_hyphen &&
                  piece.suffix_start == piece.start;
    while (piece.letters_end < piece.end && is_lower(text[piece.letters_end])) ++piece.letters_end;
    piece.ending = piece.letters_end - piece.start >= 2 && !base::word_at(text, piece.letters_end);
    pieces.push_back(piece);
    if (piece.end == end) break;
    at = piece.end + 1;
  }
  // The furthest piece whose ending closes a match of labels that runs up to it: labels are
  // taken greedily and given back from the right.
  for (std::size_t i = pieces.size(); i-- > 0;) {
    Piece& piece = pieces[i];
    const bool chained = piece.label && i + 1 < pieces.size();
    if (chained && pieces[i + 1].last_ending) {
      piece.last_ending = pieces[i + 1].last_ending;
    } else if (piece.ending) {
      piece.last_ending = i;
    }
  }
  std::size_t from = start;  // no match starts before
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
    const Piece& piece = pieces[i];
    if (piece.end <= from || piece.trailing_hyphen || !pieces[i + 1].last_ending) continue;
    // The first start in the piece at \b on a letter or digit whose rest is a label: the
    // piece's start, or a character after a hyphen.
    for (std::size_t s = std::max({from, piece.start, piece.suffix_start}); s < piece.end; ++s) {
      const bool candidate = s == piece.start ? base::word_boundary(text, s) : text[s - 1] == '-';
      if (!candidate || text[s] == '-') continue;
      const Piece& last = pieces[*pieces[i + 1].last_ending];
      replacement.replace(s, last.letters_end);
      from = last.letters_end;
      i = *pieces[i + 1].last_ending - 1;  // the loop goes on in the piece the match ends in
      break;
    }
  }
}

}  // namespace

bool remove_urls(std::string_view text, std::string& out) {
  Replacement replacement(text, out);
  std::size_t done = 0;  // no match starts before
  // Every match holds "://", rare in prose, right after "http" or "https".
  for (std::size_t colon = 0; (colon = text.find(':', colon)) != std::string_view::npos; ++colon) {
    if (text.substr(colon, 3) != "://") continue;
    std::size_t start = colon;
    if (colon >= done + 5 && text.substr(colon - 5, 5) == "https") {
      start = colon - 5;
    } else if (colon >= done + 4 && text.substr(colon - 4, 4) == "http") {
      start = colon - 4;
    } else {
      continue;
    }
    const std::size_t end = end_of_non_white_space(text, colon + 3);
    if (end == colon + 3) continue;
    replacement.replace(start, end);
    done = end;
    colon = end;
  }
  return replacement.finish();
}

bool remove_email_addresses(std::string_view text, std::string& out) {
  Replacement replacement(text, out);
  std::size_t done = 0;  // no match starts before
  for (std::size_t at = 0; (at = text.find('@', at)) != std::string_view::npos; ++at) {
    // The part before "@" is the run of its characters up to it: "@" is none of them.
    std::size_t local_start = at;
    while (local_start > done && in_local_part(text[local_start - 1])) --local_start;
    if (local_start == at) continue;
    const std::optional<std::size_t> end = email_end(text, at);
    if (!end) continue;
    for (std::size_t s = local_start; s < at; ++s) {
      if (!base::word_boundary(text, s)) continue;
      replacement.replace(s, *end);
      done = *end;
      at = *end - 1;
      break;
    }
  }
  return replacement.finish();
}

bool remove_domain_names(std::string_view text, std::string& out) {
  Replacement replacement(text, out);
  std::vector<Piece> pieces;
  std::size_t done = 0;  // everything before was searched
  for (std::size_t at = 0; (at = text.find('.', at)) != std::string_view::npos; ++at) {
    // A match ends with a label, ".", and at least two lower-case letters: only the runs of
    // [a-z0-9.-] that hold such a dot can hold one.
    const bool may_end_here = at > done && (is_lower(text[at - 1]) || is_digit(text[at - 1])) &&
                              at + 2 < text.size() && is_lower(text[at + 1]) &&
                              is_lower(text[at + 2]);
    if (!may_end_here) continue;
    std::size_t start = at - 1;
    while (start > done && in_domain(text[start - 1])) --start;
    std::size_t end = at + 1;
    while (end < text.size() && in_domain(text[end])) ++end;
    match_domains_in_run(text, start, end, pieces, replacement);
    done = at = end;
  }
  return replacement.finish();
}

}  // namespace tarvelin::keywords
