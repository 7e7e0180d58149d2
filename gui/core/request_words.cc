#include "core/request_words.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "core/output_type.h"
#include "core/text_helpers.h"

namespace tarvelin::gui {

namespace {

// Negating words without an apostrophe; contractions with one, however it is typed, are found by
// their ending.
constexpr std::array<std::string_view, 22> kNegations = {
    "not",     "no",     "never", "without", "cannot", "dont",   "doesnt",  "didnt",
    "isnt",    "arent",  "wasnt", "werent",  "cant",   "wont",   "wouldnt", "shouldnt",
    "couldnt", "havent", "hasnt", "hadnt",   "mustnt", "neednt",
};

// Words that undo or refuse what follows them, matched in their inflected forms too.
constexpr std::array<std::string_view, 15> kRefusals = {
    "stop", "avoid", "cancel", "delete",  "remove", "erase", "undo", "revert",
    "skip", "abort", "forget", "prevent", "refuse", "nope",  "nah",
};

// Words that, opening a line, make it a question ("is it true that ...", "does it ...").
constexpr std::array<std::string_view, 13> kQuestionOpeners = {
    "is",  "are",  "am",    "was", "were",    "does", "did",
    "why", "what", "which", "who", "whether", "how",
};

// Question marks: the ASCII one, the inverted one and the full-width one.
constexpr std::array<std::string_view, 3> kQuestionMarks = {"?", "\xC2\xBF", "\xEF\xBC\x9F"};

// What follows a number given as a proportion: percent and multiplication signs and words.
constexpr std::array<std::string_view, 7> kProportions = {
    "%", "\xEF\xBC\x85", "\xC3\x97", "percent", "pct", "times", "x",
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Blanks and invisible separators: control characters, the no-break and typographic spaces,
// line and paragraph separators, zero-width and direction marks.
bool IsBlank(char32_t c) {
  return c <= 0x20 || c == 0x7F || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) ||
         (c >= 0x205F && c <= 0x206F) || c == 0x3000 || c == 0xFEFF;
}

// Punctuation and symbols, any of which may be typed for an apostrophe: ASCII punctuation (' `
// and the rest), the Latin-1 signs (´ and the rest), the modifier letters and symbols that look
// like apostrophes and accents (ʼ ʹ ˊ ...), general punctuation (’ ‘ ′ ...) and the full-width
// ASCII punctuation.
bool IsMark(char32_t c) {
  if (c < 0x80) {
    return c > 0x20 && c != 0x7F && !IsDigit(static_cast<char>(c)) &&
           !IsAsciiLetter(static_cast<char>(c));
  }
  return (c >= 0xA1 && c <= 0xBF) || c == 0xD7 || c == 0xF7 || (c >= 0x02B9 && c <= 0x02FF) ||
         (c >= 0x2010 && c <= 0x2027) || (c >= 0x2030 && c <= 0x205E) ||
         (c >= 0xFF01 && c <= 0xFF0F) || (c >= 0xFF1A && c <= 0xFF20);
}

bool IsWordCodePoint(char32_t c) { return !IsBlank(c) && !IsMark(c); }

// The code points of the lower-cased line.
std::u32string CodePoints(std::string_view line) {
  const std::string text = ToLower(line);
  std::u32string points;
  for (size_t at = 0; at < text.size();) points += NextCodePoint(text, at);
  return points;
}

// The words of the lower-cased line: runs of letters and digits, joined by a hyphen between
// two of them ("html-folder"). Blanks and every other mark end a word, so "it's" is two words.
std::vector<std::string> Words(std::string_view line) {
  const std::string text = ToLower(line);
  std::vector<std::string> words;
  std::string word;
  bool hyphen = false;  // a hyphen after the word so far
  for (size_t at = 0; at < text.size();) {
    const size_t start = at;
    const char32_t c = NextCodePoint(text, at);
    if (IsWordCodePoint(c)) {
      if (hyphen) word += '-';
      hyphen = false;
      word.append(text, start, at - start);
    } else if (c == '-' && !word.empty() && !hyphen) {
      hyphen = true;
    } else {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
      hyphen = false;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// True when the line holds "n", one or more marks and a "t" that ends a word: "don't" with
// whatever is typed for its apostrophe.
bool HoldsContraction(std::string_view line) {
  const std::u32string points = CodePoints(line);
  for (size_t at = 0; at < points.size(); ++at) {
    if (points[at] != U'n') continue;
    size_t after = at + 1;
    while (after < points.size() && IsMark(points[after])) ++after;
    if (after == at + 1 || after == points.size() || points[after] != U't') continue;
    if (after + 1 == points.size() || !IsWordCodePoint(points[after + 1])) return true;
  }
  return false;
}

// True when `word` is `base` or one of its inflected forms: -s, -es, -d, -ed, -ing, with a final
// "e" dropped or the last letter doubled before -ed and -ing ("removing", "stopped").
bool IsFormOf(std::string_view word, std::string_view base) {
  const std::string stem(base);
  for (std::string_view ending : {"", "s", "es", "d", "ed", "ing"}) {
    if (word == stem + std::string(ending)) return true;
  }
  for (std::string_view ending : {"ed", "ing"}) {
    if (word == stem + stem.back() + std::string(ending)) return true;
    if (stem.ends_with('e') && word == stem.substr(0, stem.size() - 1) + std::string(ending)) {
      return true;
    }
  }
  return false;
}

template <size_t N>
bool IsOneOf(std::string_view word, const std::array<std::string_view, N>& table) {
  return std::ranges::find(table, word) != table.end();
}

size_t SkipBlanks(std::string_view text, size_t at) {
  while (at < text.size() && IsAsciiBlank(text[at])) ++at;
  return at;
}

// The ASCII letters at `at`, lower-cased.
std::string LettersAt(std::string_view text, size_t at) {
  size_t end = at;
  while (end < text.size() && IsAsciiLetter(text[end])) ++end;
  return ToLower(text.substr(at, end - at));
}

// True when the number that takes up [begin, end) of the line is a proportion: followed by a
// percent or multiplication sign or word ("10%", "20 percent", "20 per cent", "4x", "4 times"),
// or after "factor" or "factor of".
bool IsProportion(std::string_view line, size_t begin, size_t end) {
  const size_t next = SkipBlanks(line, end);
  const std::string letters = LettersAt(line, next);
  for (std::string_view proportion : kProportions) {
    const bool sign = !IsAsciiLetter(proportion.front());
    if (sign ? line.substr(next).starts_with(proportion) : letters == proportion) return true;
  }
  if (letters == "per" && LettersAt(line, SkipBlanks(line, next + letters.size())) == "cent") {
    return true;
  }
  const std::vector<std::string> before = Words(line.substr(0, begin));
  const size_t count = before.size();
  return (count >= 1 && before[count - 1] == "factor") ||
         (count >= 2 && before[count - 1] == "of" && before[count - 2] == "factor");
}

std::string_view WithoutLeadingZeros(std::string_view digits) {
  while (!digits.empty() && digits.front() == '0') digits.remove_prefix(1);
  return digits;
}

// The line's wording: lower-cased, its blank-separated parts joined by one blank, without
// closing punctuation and without a leading or trailing "please".
std::string Wording(std::string_view text) {
  std::vector<std::string> parts;
  std::string part;
  for (const char c : ToLower(text)) {
    if (IsAsciiBlank(c)) {
      if (!part.empty()) parts.push_back(std::move(part));
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(std::move(part));
  const auto without_closing = [&parts] {
    while (!parts.empty()) {
      std::string& last = parts.back();
      while (!last.empty() && std::string_view(".!,;:").find(last.back()) != std::string::npos) {
        last.pop_back();
      }
      if (!last.empty()) break;
      parts.pop_back();
    }
  };
  without_closing();
  if (parts.size() > 1 && parts.back() == "please") {
    parts.pop_back();
    without_closing();
  }
  if (parts.size() > 1 && (parts.front() == "please" || parts.front() == "please,")) {
    parts.erase(parts.begin());
  }
  std::string wording;
  for (const std::string& kept : parts) {
    if (!wording.empty()) wording += ' ';
    wording += kept;
  }
  return wording;
}

}  // namespace

bool HoldsNegation(std::string_view line) {
  if (HoldsContraction(line)) return true;
  return std::ranges::any_of(Words(line),
                             [](const std::string& word) { return IsOneOf(word, kNegations); });
}

bool AsksOrRefuses(std::string_view line) {
  for (std::string_view mark : kQuestionMarks) {
    if (line.find(mark) != std::string_view::npos) return true;
  }
  const std::vector<std::string> words = Words(line);
  const auto opener =
      std::ranges::find_if_not(words, [](const std::string& word) { return word == "please"; });
  if (opener != words.end() && IsOneOf(*opener, kQuestionOpeners)) return true;
  return std::ranges::any_of(words, [](const std::string& word) {
    return std::ranges::any_of(kRefusals,
                               [&word](std::string_view base) { return IsFormOf(word, base); });
  });
}

bool HoldsValue(std::string_view line, std::string_view value) {
  if (value.empty()) return false;
  if (!std::ranges::all_of(value, IsDigit)) {
    return ToLower(line).find(ToLower(value)) != std::string::npos;
  }
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && !IsDigit(line[at])) ++at;
    if (at == line.size()) break;
    // The whole number: its digits and any decimal or grouping parts ("2.5", "1,000").
    size_t digits_end = at;
    while (digits_end < line.size() && IsDigit(line[digits_end])) ++digits_end;
    size_t end = digits_end;
    while (end + 1 < line.size() && (line[end] == '.' || line[end] == ',') &&
           IsDigit(line[end + 1])) {
      ++end;
      while (end < line.size() && IsDigit(line[end])) ++end;
    }
    const bool whole = end == digits_end && (at == 0 || line[at - 1] != '.');
    if (whole && WithoutLeadingZeros(line.substr(at, end - at)) == WithoutLeadingZeros(value) &&
        !IsProportion(line, at, end)) {
      return true;
    }
    at = end;
  }
  return false;
}

bool IsWordedAs(std::string_view line, std::string_view sample) {
  const std::string wording = Wording(sample);
  return !wording.empty() && Wording(line) == wording;
}

std::optional<std::uint32_t> NamedOutputType(std::string_view line) {
  std::optional<std::uint32_t> named;
  for (const std::string& word : Words(line)) {
    // Only a name: the type parser also reads a leading number as a code.
    if (word.empty() || word.front() < 'a' || word.front() > 'z') continue;
    const std::optional<std::uint32_t> code = ParseOutputType(word);
    if (!code) continue;
    if (named && *named != *code) return std::nullopt;
    named = code;
  }
  return named;
}

}  // namespace tarvelin::gui
