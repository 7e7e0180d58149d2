#include "core/request_words.h"

#include <algorithm>
#include <array>
#include <span>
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

// Verbs that refuse or undo what they are said of, matched in their inflected forms too. A line
// that holds one is never told how to make the request it refuses; a verb left off only lets that
// line be told so.
constexpr std::array<std::string_view, 21> kRefusals = {
    "stop",  "avoid",  "cancel", "abort",   "halt",    "cease",  "quit",
    "skip",  "ignore", "drop",   "discard", "scrap",   "delete", "remove",
    "erase", "undo",   "revert", "forget",  "prevent", "refuse", "forgot",
};

// Question marks: the ASCII one, the inverted one and the full-width one.
constexpr std::array<std::string_view, 3> kQuestionMarks = {"?", "\xC2\xBF", "\xEF\xBC\x9F"};

// Words that open a question: the question words, and the verbs a question begins with, also
// negated ("isn't it set"). "Don't" opens a request not to do something, and is left out, as is
// "do" before "not".
constexpr std::array<std::string_view, 45> kQuestionOpeners = {
    "how",     "what",     "which",   "why",   "where", "when",   "who",    "whom",  "whose",
    "is",      "are",      "am",      "was",   "were",  "do",     "does",   "did",   "can",
    "could",   "should",   "would",   "will",  "shall", "may",    "might",  "must",  "have",
    "has",     "had",      "isnt",    "arent", "wasnt", "werent", "doesnt", "didnt", "cant",
    "couldnt", "shouldnt", "wouldnt", "wont",  "shant", "havent", "hasnt",  "hadnt", "mustnt",
};

// What follows a number given as a proportion: percent and multiplication signs and words.
constexpr std::array<std::string_view, 7> kProportions = {
    "%", "\xEF\xBC\x85", "\xC3\x97", "percent", "pct", "times", "x",
};

// Words that make a number beside them an amount to add to a setting rather than its value
// ("8 more workers", "500 ms more delay"), and words that make a number after them one ("another
// 8 workers", "by 8 workers").
constexpr std::array<std::string_view, 5> kAddedBeside = {"more", "extra", "additional", "fewer",
                                                          "less"};
constexpr std::array<std::string_view, 3> kAddedAfter = {"another", "by", "plus"};

// Courtesy and filler words that any request may hold.
constexpr std::array<std::string_view, 8> kCourtesyWords = {"please", "the", "a",  "an",
                                                            "my",     "now", "it", "make"};

// The words each kind of request is written with, beside the words of the sample it resembles,
// and the units that may follow the amount it sets. Short on purpose: a word that is on no list
// makes the line a question, so a list that misses a word fails safe.
constexpr std::array<std::string_view, 20> kCrawlWords = {
    "crawl",   "crawling", "scan",  "scanning", "analyze", "analyse", "audit",
    "check",   "start",    "begin", "run",      "site",    "website", "url",
    "address", "page",     "pages", "this",     "of",      "on",
};
constexpr std::array<std::string_view, 16> kSpeedWords = {
    "quicker",    "faster",      "speed",    "up", "workers", "threads", "requests", "connections",
    "concurrent", "concurrency", "parallel", "at", "once",    "with",    "use",      "run",
};
constexpr std::array<std::string_view, 14> kPacingWords = {
    "delay", "wait", "pause",   "ease",     "slow",  "slower", "down",
    "limit", "rate", "between", "requests", "pages", "with",   "use",
};
constexpr std::array<std::string_view, 4> kMillisecondUnits = {"ms", "msec", "millisecond",
                                                               "milliseconds"};
constexpr std::array<std::string_view, 14> kAiModelWords = {
    "use",      "using", "switch", "change",   "choose",   "model",    "for",
    "analysis", "to",    "ai",     "analyzer", "analyser", "provider", "with",
};
constexpr std::array<std::string_view, 11> kSafetyWords = {
    "disable", "external", "links", "turn", "on", "spa", "mode", "stay", "this", "site", "only",
};
constexpr std::array<std::string_view, 14> kOutputFormatWords = {
    "save", "give",   "me",     "results", "as",      "in",     "to",
    "file", "output", "format", "type",    "summary", "report", "write",
};
constexpr std::array<std::string_view, 11> kExportWords = {
    "write", "export", "save", "report", "file", "results", "output", "as", "to", "in", "generate",
};

// The words of each kind that say what is asked, beside the value that does so for a crawl (its
// address) and a model choice (its model). A line of courtesy words and of the words a request is
// about ("site", "pages", "this") names no request; these lists say what may, so a word left off
// one makes the line a question.
constexpr std::array<std::string_view, 8> kCrawlNames = {
    "crawl", "crawling", "scan", "scanning", "analyze", "analyse", "audit", "check",
};
constexpr std::array<std::string_view, 9> kSpeedNames = {
    "quicker",     "faster",     "speed",       "workers",  "threads",
    "connections", "concurrent", "concurrency", "parallel",
};
constexpr std::array<std::string_view, 8> kPacingNames = {
    "delay", "wait", "pause", "ease", "slow", "slower", "limit", "rate",
};
constexpr std::array<std::string_view, 6> kAiModelNames = {
    "model", "ai", "analyzer", "analyser", "analysis", "provider",
};
constexpr std::array<std::string_view, 5> kSafetyNames = {"disable", "external", "links", "spa",
                                                          "stay"};
constexpr std::array<std::string_view, 5> kOutputFormatNames = {"format", "output", "save", "give",
                                                                "write"};
constexpr std::array<std::string_view, 4> kExportNames = {"export", "write", "save", "generate"};

// What closes a plain amount's word: a blank, the line's end or closing punctuation.
constexpr std::string_view kClosingPunctuation = ".,!;:";

struct Vocabulary {
  std::span<const std::string_view> words;
  std::span<const std::string_view> units;
  std::span<const std::string_view> names;  // the words that name the request
  bool named_by_value = false;              // a typed text value names it too
};

Vocabulary VocabularyOf(RequestKind kind) {
  switch (kind) {
    case RequestKind::kCrawl:
      return {kCrawlWords, {}, kCrawlNames, true};
    case RequestKind::kSpeed:
      return {kSpeedWords, {}, kSpeedNames};
    case RequestKind::kPacing:
      return {kPacingWords, kMillisecondUnits, kPacingNames};
    case RequestKind::kAiModel:
      return {kAiModelWords, {}, kAiModelNames, true};
    case RequestKind::kSafety:
      return {kSafetyWords, {}, kSafetyNames};
    case RequestKind::kOutputFormat:
      return {kOutputFormatWords, {}, kOutputFormatNames};
    case RequestKind::kExport:
      return {kExportWords, {}, kExportNames};
  }
  return {};
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// The blank and the control characters of ASCII. The line is read as the screen shows it
// (ShownText), so a blank of any other script is an ASCII one by now and an invisible character is
// gone: every rule below sees the same blanks.
bool IsBlank(char32_t c) { return c <= 0x20 || c == 0x7F; }
bool IsBlankByte(char c) { return IsBlank(static_cast<unsigned char>(c)); }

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

// A word of the lower-cased line and where it lies in the line (ASCII lower-casing keeps every
// byte where it was).
struct Word {
  std::string text;
  size_t begin = 0;
  size_t end = 0;
};

// The words of the lower-cased line: runs of letters and digits, joined by a hyphen between
// two of them ("html-folder"). Blanks and every other mark end a word, so "it's" is two words.
std::vector<Word> Words(std::string_view line) {
  const std::string text = ToLower(line);
  std::vector<Word> words;
  Word word;
  bool hyphen = false;  // a hyphen after the word so far
  for (size_t at = 0; at < text.size();) {
    const size_t start = at;
    const char32_t c = NextCodePoint(text, at);
    if (IsWordCodePoint(c)) {
      if (word.text.empty()) word.begin = start;
      if (hyphen) word.text += '-';
      hyphen = false;
      word.text.append(text, start, at - start);
      word.end = at;
    } else if (c == '-' && !word.text.empty() && !hyphen) {
      hyphen = true;
    } else {
      if (!word.text.empty()) words.push_back(std::move(word));
      word = Word{};
      hyphen = false;
    }
  }
  if (!word.text.empty()) words.push_back(std::move(word));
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

bool IsOneOf(std::string_view word, std::span<const std::string_view> table) {
  return std::ranges::find(table, word) != table.end();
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

bool IsWordAt(const std::vector<Word>& words, size_t index,
              std::span<const std::string_view> table) {
  return index < words.size() && IsOneOf(words[index].text, table);
}

size_t SkipBlanks(std::string_view text, size_t at) {
  while (at < text.size() && IsBlankByte(text[at])) ++at;
  return at;
}

// The ASCII letters at `at`, lower-cased.
std::string LettersAt(std::string_view text, size_t at) {
  size_t end = at;
  while (end < text.size() && IsAsciiLetter(text[end])) ++end;
  return ToLower(text.substr(at, end - at));
}

// The digits a word begins with.
std::string_view LeadingDigits(std::string_view word) {
  size_t end = 0;
  while (end < word.size() && IsDigit(word[end])) ++end;
  return word.substr(0, end);
}

std::string_view WithoutLeadingZeros(std::string_view digits) {
  while (!digits.empty() && digits.front() == '0') digits.remove_prefix(1);
  return digits;
}

bool IsNumber(std::string_view text) { return !text.empty() && std::ranges::all_of(text, IsDigit); }

// True when the digits at [begin, end) of the line are part of a decimal or grouped number:
// "2.5", ".5", "1,000".
bool IsPartOfLargerNumber(std::string_view line, size_t begin, size_t end) {
  const auto joins = [&line](size_t mark, size_t digit) {
    return (line[mark] == '.' || line[mark] == ',') && IsDigit(line[digit]);
  };
  return (end + 1 < line.size() && joins(end, end + 1)) || (begin >= 1 && line[begin - 1] == '.') ||
         (begin >= 2 && joins(begin - 1, begin - 2));
}

// True when the number that word `index` begins with, ending at `end` in the line, is a
// proportion: followed by a percent or multiplication sign or word ("10%", "20 percent", "20 per
// cent", "4x", "4 times"), or after "factor" or "factor of".
bool IsProportion(std::string_view line, const std::vector<Word>& words, size_t index, size_t end) {
  const size_t next = SkipBlanks(line, end);
  const std::string letters = LettersAt(line, next);
  for (std::string_view proportion : kProportions) {
    const bool sign = !IsAsciiLetter(proportion.front());
    if (sign ? line.substr(next).starts_with(proportion) : letters == proportion) return true;
  }
  if (letters == "per" && LettersAt(line, SkipBlanks(line, next + letters.size())) == "cent") {
    return true;
  }
  return (index >= 1 && words[index - 1].text == "factor") ||
         (index >= 2 && words[index - 1].text == "of" && words[index - 2].text == "factor");
}

// True when the number word `index` begins with is an amount to add: after a word of
// `kAddedAfter`, or with a word of `kAddedBeside` just before it or in the two words after it
// ("8 more", "500 ms more").
bool IsAmountToAdd(const std::vector<Word>& words, size_t index) {
  return (index >= 1 &&
          (IsWordAt(words, index - 1, kAddedBeside) || IsWordAt(words, index - 1, kAddedAfter))) ||
         IsWordAt(words, index + 1, kAddedBeside) || IsWordAt(words, index + 2, kAddedBeside);
}

// The code point that ends at byte `at` of the line, read forward as the words are; none at the
// line's start.
std::optional<char32_t> CodePointBefore(std::string_view line, size_t at) {
  std::optional<char32_t> before;
  for (size_t next = 0; next < at;) before = NextCodePoint(line, next);
  return before;
}

// True when the word stands alone in the line: after the line's start or a blank, and before a
// blank, the line's end or closing punctuation. A sign or any other mark joined to a number
// ("-8", "+8", "#8", "8/s") makes it something else than the amount typed.
bool StandsAlone(std::string_view line, const Word& word) {
  const std::optional<char32_t> before = CodePointBefore(line, word.begin);
  if (before && !IsBlank(*before)) return false;
  if (word.end == line.size() || kClosingPunctuation.find(line[word.end]) != std::string::npos) {
    return true;
  }
  size_t after = word.end;
  return IsBlank(NextCodePoint(line, after));
}

// True when word `index`, which begins with `digits`, is a plain amount: a whole number standing
// alone, no proportion and no amount to add, followed in the word by letters at most ("500ms",
// not "4-fold").
bool IsPlainAmount(std::string_view line, const std::vector<Word>& words, size_t index,
                   std::string_view digits) {
  const Word& word = words[index];
  const size_t end = word.begin + digits.size();
  const std::string_view rest = std::string_view(word.text).substr(digits.size());
  return std::ranges::all_of(rest, IsAsciiLetter) && StandsAlone(line, word) &&
         !IsPartOfLargerNumber(line, word.begin, end) && !IsProportion(line, words, index, end) &&
         !IsAmountToAdd(words, index);
}

// True when `digits` are the amount of one of the numbers among `values`.
bool IsValueAmount(std::string_view digits, const std::vector<std::string>& values) {
  return std::ranges::any_of(values, [digits](const std::string& value) {
    return IsNumber(value) && WithoutLeadingZeros(value) == WithoutLeadingZeros(digits);
  });
}

// The part of `text` from the start of its word `first` to the end of its word `last`, with the
// marks between them.
std::string_view Between(std::string_view text, const Word& first, const Word& last) {
  return text.substr(first.begin, last.end - first.begin);
}

// Marks the words of the line that type one of the `values` that are not numbers as it is
// written: its words in a row, with the same marks between them ("gpt-4o", "https://shop.test/a").
// Words that only spell a value are not it: the interpreter fills in values of its own, such as a
// stand-in address, and "https example com" types none.
void MarkTextValues(std::string_view line, const std::vector<Word>& words,
                    const std::vector<std::string>& values, std::vector<bool>& accounted) {
  const std::string lower_line = ToLower(line);
  for (const std::string& value : values) {
    if (IsNumber(value)) continue;
    const std::string lower_value = ToLower(value);
    const std::vector<Word> spelt = Words(lower_value);
    if (spelt.empty()) continue;
    const std::string_view written = Between(lower_value, spelt.front(), spelt.back());
    for (size_t at = 0; at + spelt.size() <= words.size(); ++at) {
      if (Between(lower_line, words[at], words[at + spelt.size() - 1]) == written) {
        std::fill_n(accounted.begin() + at, spelt.size(), true);
      }
    }
  }
}

// The line's wording: lower-cased, its blank-separated parts joined by one blank, without
// closing punctuation and without a leading or trailing "please".
std::string Wording(std::string_view text) {
  std::vector<std::string> parts;
  std::string part;
  for (const char c : ToLower(text)) {
    if (IsBlankByte(c)) {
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
      while (!last.empty() && kClosingPunctuation.find(last.back()) != std::string::npos) {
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
                             [](const Word& word) { return IsOneOf(word.text, kNegations); });
}

bool HoldsRefusal(std::string_view line) {
  return std::ranges::any_of(Words(line), [](const Word& word) {
    return std::ranges::any_of(
        kRefusals, [&word](std::string_view base) { return IsFormOf(word.text, base); });
  });
}

bool HoldsQuestionMark(std::string_view line) {
  return std::ranges::any_of(kQuestionMarks, [line](std::string_view mark) {
    return line.find(mark) != std::string_view::npos;
  });
}

bool HoldsValue(std::string_view line, std::string_view value) {
  if (value.empty()) return false;
  if (!IsNumber(value)) return ToLower(line).find(ToLower(value)) != std::string::npos;
  const std::vector<Word> words = Words(line);
  for (size_t index = 0; index < words.size(); ++index) {
    const std::string_view digits = LeadingDigits(words[index].text);
    if (!digits.empty() && WithoutLeadingZeros(digits) == WithoutLeadingZeros(value) &&
        IsPlainAmount(line, words, index, digits)) {
      return true;
    }
  }
  return false;
}

bool OpensAsQuestion(std::string_view line) {
  const std::vector<Word> words = Words(line);
  if (words.empty()) return false;
  std::string first = words.front().text;
  // A contraction typed with its apostrophe is two words: "isn" and "t".
  if (words.size() > 1 && words[1].text == "t" && first.ends_with('n')) first += 't';
  const bool do_not = first == "do" && words.size() > 1 &&
                      (words[1].text == "not" ||
                       (words[1].text == "n" && words.size() > 2 && words[2].text == "t"));
  return !do_not && IsOneOf(first, kQuestionOpeners);
}

bool IsWordedAs(std::string_view line, std::string_view sample) {
  const std::string wording = Wording(sample);
  return !wording.empty() && Wording(line) == wording;
}

std::optional<std::uint32_t> NamedOutputType(std::string_view line) {
  std::optional<std::uint32_t> named;
  for (const Word& word : Words(line)) {
    // Only a name: the type parser also reads a leading number as a code.
    if (word.text.front() < 'a' || word.text.front() > 'z') continue;
    const std::optional<std::uint32_t> code = ParseOutputType(word.text);
    if (!code) continue;
    if (named && *named != *code) return std::nullopt;
    named = code;
  }
  return named;
}

bool NamesRequest(std::string_view line, RequestKind kind, const std::vector<std::string>& values) {
  const Vocabulary vocabulary = VocabularyOf(kind);
  const std::vector<Word> words = Words(line);
  if (std::ranges::any_of(words,
                          [&](const Word& word) { return IsOneOf(word.text, vocabulary.names); })) {
    return true;
  }
  if (!vocabulary.named_by_value) return false;
  std::vector<bool> typed(words.size(), false);
  MarkTextValues(line, words, values, typed);
  return std::ranges::find(typed, true) != typed.end();
}

bool IsWithinRequestWords(std::string_view line, RequestKind kind, std::string_view sample,
                          const std::vector<std::string>& values) {
  const Vocabulary vocabulary = VocabularyOf(kind);
  const std::vector<Word> words = Words(line);
  std::vector<std::string_view> sample_words;
  const std::vector<Word> sample_spelt = Words(sample);
  for (const Word& word : sample_spelt) sample_words.push_back(word.text);

  std::vector<bool> accounted(words.size(), false);
  MarkTextValues(line, words, values, accounted);
  for (size_t index = 0; index < words.size(); ++index) {
    if (accounted[index]) continue;
    const std::string& word = words[index].text;
    if (IsOneOf(word, sample_words) || IsOneOf(word, vocabulary.words) ||
        IsOneOf(word, kCourtesyWords)) {
      continue;
    }
    // Else a number the request sets, with the unit its setting takes joined to it or after it.
    const std::string_view digits = LeadingDigits(word);
    const std::string_view unit = std::string_view(word).substr(digits.size());
    if (digits.empty() || !IsValueAmount(digits, values) ||
        !IsPlainAmount(line, words, index, digits) ||
        (!unit.empty() && !IsOneOf(unit, vocabulary.units))) {
      return false;
    }
    if (unit.empty() && IsWordAt(words, index + 1, vocabulary.units)) accounted[index + 1] = true;
  }
  return true;
}

}  // namespace tarvelin::gui
