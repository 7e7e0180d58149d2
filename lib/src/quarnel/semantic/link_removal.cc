#include "quarnel/semantic/link_removal.h"

#include <cstddef>
#include <optional>

#include "base/regex.h"
#include "base/unicode.h"
#include "base/utf8.h"

namespace tarvelin::semantic {
namespace {

constexpr std::string_view kEmailPattern = R"(\b[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Z|a-z]{2,}\b)";
constexpr std::string_view kDomainPattern = R"(\b([a-z0-9]+(-[a-z0-9]+)*\.)+[a-z]{2,}\b)";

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

bool is_continuation(char c) noexcept { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

bool is_lower_letter(char c) noexcept { return c >= 'a' && c <= 'z'; }
bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }
bool is_letter(char c) noexcept { return is_lower_letter(c) || (c >= 'A' && c <= 'Z'); }

// Every character an e-mail match can hold: the union of its classes.
bool in_email(char c) noexcept {
  return is_letter(c) || is_digit(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-' ||
         c == '|' || c == '@';
}

// Every character a domain match can hold.
bool in_domain(char c) noexcept {
  return is_lower_letter(c) || is_digit(c) || c == '.' || c == '-';
}

// Replaces the matches of `pattern` that lie in [start, end) of `text`, which no match can
// leave: the characters around that stretch cannot be part of one. The search sees one
// character on each side, so \b at the ends of the stretch judges the same neighbours as a
// search of the whole text.
void replace_in_stretch(const base::Regex& pattern, std::string_view text, std::size_t start,
                        std::size_t end, Replacement& replacement) {
  std::size_t before = start;
  if (before > 0) {
    do --before;
    while (before > 0 && is_continuation(text[before]));
  }
  std::size_t after = end;
  if (after < text.size()) {
    do ++after;
    while (after < text.size() && is_continuation(text[after]));
  }
  const base::Utf8View subject = base::Utf8View::trusted(text.substr(before, after - before));
  std::size_t from = start - before;
  // A search cut short by the engine's limits (a hostile stretch) ends the stretch: the rest
  // of it stays as it is.
  while (const std::optional<base::Match> match = pattern.find(subject, from)) {
    replacement.replace(before + match->start, before + match->end);
    from = match->end;
  }
}

// The end of the run of non-white-space characters that starts at `at`.
std::size_t end_of_non_white_space(std::string_view text, std::size_t at) noexcept {
  while (at < text.size()) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
      if (byte == ' ' || (byte >= '\t' && byte <= '\r')) break;
      ++at;
      continue;
    }
    std::size_t next = at;
    if (base::is_white_space(base::next_code_point(text, next))) break;
    at = next;
  }
  return at;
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
  static const base::Regex& email = base::Regex::builtin(kEmailPattern);
  Replacement replacement(text, out);
  std::size_t done = 0;  // everything before was searched
  std::size_t at = 0;
  while ((at = text.find('@', at)) != std::string_view::npos) {
    std::size_t start = at;
    while (start > done && in_email(text[start - 1])) --start;
    std::size_t end = at + 1;
    while (end < text.size() && in_email(text[end])) ++end;
    replace_in_stretch(email, text, start, end, replacement);
    done = at = end;
  }
  return replacement.finish();
}

bool remove_domain_names(std::string_view text, std::string& out) {
  static const base::Regex& domain = base::Regex::builtin(kDomainPattern);
  Replacement replacement(text, out);
  std::size_t done = 0;
  std::size_t at = 0;
  while ((at = text.find('.', at)) != std::string_view::npos) {
    // A match ends with a label, ".", and at least two lower-case letters.
    const bool may_end_here =
        at > done && (is_lower_letter(text[at - 1]) || is_digit(text[at - 1])) &&
        at + 2 < text.size() && is_lower_letter(text[at + 1]) && is_lower_letter(text[at + 2]);
    if (!may_end_here) {
      ++at;
      continue;
    }
    std::size_t start = at - 1;
    while (start > done && in_domain(text[start - 1])) --start;
    std::size_t end = at + 1;
    while (end < text.size() && in_domain(text[end])) ++end;
    replace_in_stretch(domain, text, start, end, replacement);
    done = at = end;
  }
  return replacement.finish();
}

}  // namespace tarvelin::semantic
