#include "quarnel/semantic/word_lists.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace tarvelin::semantic {
namespace {

// Tables built at compile time: nothing to build on first use, nothing to lock.
constexpr std::array<std::string_view, 153> kStopWords = {
    "a",          "about",   "above",   "after",      "again", "against", "ain",       "all",
    "am",         "an",      "and",     "any",        "are",   "aren",    "as",        "at",
    "be",         "because", "been",    "before",     "being", "below",   "between",   "both",
    "but",        "by",      "can",     "couldn",     "d",     "did",     "didn",      "do",
    "does",       "doesn",   "doing",   "don",        "down",  "during",  "each",      "few",
    "for",        "from",    "further", "had",        "hadn",  "has",     "hasn",      "have",
    "haven",      "having",  "he",      "her",        "here",  "hers",    "herself",   "him",
    "himself",    "his",     "how",     "i",          "if",    "in",      "into",      "is",
    "isn",        "it",      "its",     "itself",     "just",  "ll",      "m",         "ma",
    "me",         "mightn",  "more",    "most",       "mustn", "my",      "myself",    "needn",
    "no",         "nor",     "not",     "now",        "o",     "of",      "off",       "on",
    "once",       "only",    "or",      "other",      "our",   "ours",    "ourselves", "out",
    "over",       "own",     "re",      "s",          "same",  "shan",    "she",       "should",
    "shouldn",    "so",      "some",    "such",       "t",     "than",    "that",      "the",
    "their",      "theirs",  "them",    "themselves", "then",  "there",   "these",     "they",
    "this",       "those",   "through", "to",         "too",   "under",   "until",     "up",
    "ve",         "very",    "was",     "wasn",       "we",    "were",    "weren",     "what",
    "when",       "where",   "which",   "while",      "who",   "whom",    "why",       "will",
    "with",       "won",     "wouldn",  "y",          "you",   "your",    "yours",     "yourself",
    "yourselves",
};

constexpr std::array<std::string_view, 15> kTechnicalWords = {
    "com",  "css", "gif", "htm", "html", "http", "https", "javascript",
    "jpeg", "jpg", "net", "org", "pdf",  "png",  "www",
};

// A word of up to eight bytes packed into one number, so a lookup compares numbers, not
// texts. No word holds a NUL byte, so the zero bytes of a short word keep it apart from a
// longer one.
constexpr std::uint64_t pack(std::string_view word) noexcept {
  std::uint64_t packed = 0;
  for (std::size_t i = 0; i < word.size(); ++i) {
    packed |= std::uint64_t{static_cast<unsigned char>(word[i])} << (8 * i);
  }
  return packed;
}

constexpr std::size_t kPackable = 8;

// The packed forms of a list's words of up to eight bytes, sorted, and its longer words.
template <std::size_t kShort, std::size_t kLong>
struct PackedList {
  std::array<std::uint64_t, kShort> packed{};
  std::array<std::string_view, kLong> longer{};

  bool contains(std::string_view word) const noexcept {
    if (word.size() > kPackable) {
      return std::find(longer.begin(), longer.end(), word) != longer.end();
    }
    return std::binary_search(packed.begin(), packed.end(), pack(word));
  }
};

template <std::size_t kShort, std::size_t kLong, std::size_t N>
constexpr PackedList<kShort, kLong> pack_list(const std::array<std::string_view, N>& words) {
  PackedList<kShort, kLong> list;
  std::size_t short_count = 0;
  std::size_t long_count = 0;
  for (const std::string_view word : words) {
    if (word.size() <= kPackable) {
      list.packed[short_count++] = pack(word);
    } else {
      list.longer[long_count++] = word;
    }
  }
  if (short_count != kShort || long_count != kLong) throw "list sizes do not match";
  std::sort(list.packed.begin(), list.packed.end());
  return list;
}

// "ourselves", "themselves", "yourselves" are the stop words beyond eight bytes, "javascript"
// the technical one.
constexpr auto kPackedStopWords = pack_list<150, 3>(kStopWords);
constexpr auto kPackedTechnicalWords = pack_list<14, 1>(kTechnicalWords);

}  // namespace

bool is_stop_word(std::string_view word) noexcept { return kPackedStopWords.contains(word); }

bool is_technical_word(std::string_view word) noexcept {
  return kPackedTechnicalWords.contains(word);
}

}  // namespace tarvelin::semantic
