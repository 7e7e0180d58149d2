// The words that the page's word counts and readability score count: the matches of
// "\b[a-zA-Z]+\b" under Unicode rules, found by one linear walk over the text.
//
// A match of the pattern is a whole run of word characters made of ASCII letters only. Runs
// between ASCII non-word characters are judged here; only a run with other characters in it,
// which may hold several words or none, goes to the pattern. Its ends border non-word
// characters, so \b sees the same there as in the whole text.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>

#include "base/unicode.h"
#include "base/utf8.h"

namespace tarvelin {

namespace word_runs {

// What a byte can be in a run of word characters. Under Unicode rules the ASCII word
// characters are still exactly letters, digits and "_"; other ASCII bytes end a run.
enum ByteKind : unsigned char {
  kNonWord = 0,
  kLetter = 1,
  kOtherWord = 2,  // digit or "_"
  kNonAscii = 4,
  kWordKinds = kLetter | kOtherWord | kNonAscii,
  kSentenceMark = 8,  // ".", "!" or "?": no word character either
};

inline constexpr std::array<unsigned char, 256> kByteKinds = [] {
  std::array<unsigned char, 256> kinds{};
  for (int c = 0; c < 256; ++c) {
    if (c >= 0x80) {
      kinds[c] = kNonAscii;
    } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      kinds[c] = kLetter;
    } else if ((c >= '0' && c <= '9') || c == '_') {
      kinds[c] = kOtherWord;
    } else if (c == '.' || c == '!' || c == '?') {
      kinds[c] = kSentenceMark;
    }
  }
  return kinds;
}();

inline unsigned char kind_of(char c) noexcept { return kByteKinds[static_cast<unsigned char>(c)]; }

// The next run of word characters at or after `position`, which moves past it; with every
// kind of byte in it. False at the end of the text. Hands `mark` the position of each sentence
// mark on the way, unless it is null.
struct Run {
  std::string_view text;
  unsigned char kinds = 0;
};

template <typename Mark>
bool next_run(std::string_view text, std::size_t& position, Run& run, Mark& mark) noexcept {
  // Locals, so the byte loops keep the position in a register.
  const char* const data = text.data();
  const std::size_t size = text.size();
  std::size_t at = position;
  for (; at < size; ++at) {
    const unsigned char kind = kind_of(data[at]);
    if ((kind & kWordKinds) != 0) break;
    if constexpr (!std::is_same_v<Mark, std::nullptr_t>) {
      if (kind == kSentenceMark) mark(at);
    }
  }
  if (at == size) {
    position = size;
    return false;
  }
  const std::size_t start = at;
  unsigned char kinds = 0;
  while (at < size) {
    const unsigned char kind = kind_of(data[at]);
    if ((kind & kWordKinds) == 0) break;
    kinds |= kind;
    ++at;
  }
  position = at;
  run = {std::string_view(data + start, at - start), kinds};
  return true;
}

// The next word of the pattern in a run with non-ASCII characters, which must be valid UTF-8,
// from `position` on; moves `position` past it.
std::optional<std::string_view> next_in_mixed_run(std::string_view run, std::size_t& position);

// The words of a run whose characters beyond ASCII are all white space (a no-break space, most
// often): its pieces between those characters that are made of ASCII letters only, as the
// pattern finds them, since white space is no word character. False, having visited nothing,
// for any other run. The run must be valid UTF-8.
template <typename Visit>
bool visit_words_around_white_space(std::string_view run, Visit& visit) {
  for (std::size_t at = 0; at < run.size();) {
    if (kind_of(run[at]) != kNonAscii) {
      ++at;
    } else if (!base::is_white_space(base::next_code_point(run, at))) {
      return false;
    }
  }
  std::size_t start = 0;
  unsigned char kinds = 0;
  for (std::size_t at = 0;;) {
    if (at < run.size() && kind_of(run[at]) != kNonAscii) {
      kinds |= kind_of(run[at]);
      ++at;
      continue;
    }
    if (kinds == kLetter) visit(run.substr(start, at - start));
    if (at == run.size()) return true;
    base::next_code_point(run, at);
    start = at;
    kinds = 0;
  }
}

template <bool kCheckUtf8, typename Visit, typename Mark>
bool for_each_word(std::string_view text, Visit& visit, Mark& mark) {
  std::size_t position = 0;
  Run run;
  while (next_run(text, position, run, mark)) {
    if (run.kinds == kLetter) {
      visit(run.text);
      continue;
    }
    if ((run.kinds & kNonAscii) == 0) continue;
    // Every non-ASCII byte lies in such a run, so checking them checks the whole text.
    if (kCheckUtf8 && !base::is_valid_utf8(run.text)) return false;
    if (visit_words_around_white_space(run.text, visit)) continue;
    std::size_t in_run = 0;
    while (const std::optional<std::string_view> word = next_in_mixed_run(run.text, in_run)) {
      visit(*word);
    }
  }
  return true;
}

}  // namespace word_runs

// Calls visit(word) for each word of valid UTF-8 text in order, each a view into the text.
template <typename Visit>
void for_each_word(base::Utf8View text, Visit&& visit) {
  std::nullptr_t no_marks = nullptr;
  word_runs::for_each_word<false>(text.view(), visit, no_marks);
}

// The same, with mark(position) called in between for each sentence mark ('.', '!' or '?'),
// in text order; no mark lies inside a word.
template <typename Visit, typename Mark>
void for_each_word_and_mark(base::Utf8View text, Visit&& visit, Mark&& mark) {
  word_runs::for_each_word<false>(text.view(), visit, mark);
}

// The same as for_each_word for text not known to be valid UTF-8, checked on the way: false,
// after visiting some of the words or none, when it is not.
template <typename Visit>
bool for_each_word_checked(std::string_view text, Visit&& visit) {
  std::nullptr_t no_marks = nullptr;
  return word_runs::for_each_word<true>(text, visit, no_marks);
}

}  // namespace tarvelin
