#include "quarnel/keywords/word_lists.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "base/packed_bytes.h"

namespace tarvelin::keywords {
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
  if (!std::is_constant_evaluated()) return base::pack_bytes(word.data(), word.size());
  for (std::size_t i = 0; i < word.size(); ++i) {
    packed |= std::uint64_t{static_cast<unsigned char>(word[i])} << (8 * i);
  }
  return packed;
}

constexpr std::size_t kPackable = 8;

// A fixed set of words: those of up to eight bytes packed into an open-addressing table, the
// few longer ones in a list. A lookup packs the word and probes a slot or two.
template <std::size_t kSlots, std::size_t kLong>
class WordSet {
 public:
  template <std::size_t N>
  constexpr explicit WordSet(const std::array<std::string_view, N>& words) {
    std::size_t long_count = 0;
    for (const std::string_view word : words) {
      if (word.size() > kPackable) {
        if (long_count == kLong) throw "more long words than the set holds";
        longer_[long_count++] = word;
        continue;
      }
      std::size_t at = slot_of(pack(word));
      while (packed_[at] != 0) at = (at + 1) % kSlots;
      packed_[at] = pack(word);
    }
    if (long_count != kLong) throw "fewer long words than the set holds";
  }

  constexpr bool contains(std::string_view word) const noexcept {
    if (word.size() > kPackable) {
      return std::find(longer_.begin(), longer_.end(), word) != longer_.end();
    }
    // Free slots hold 0, which no word packs to: a probe ends at the first of them.
    const std::uint64_t key = pack(word);
    for (std::size_t at = slot_of(key); packed_[at] != 0; at = (at + 1) % kSlots) {
      if (packed_[at] == key) return true;
    }
    return false;
  }

 private:
  static_assert(std::has_single_bit(kSlots));
  static constexpr std::size_t slot_of(std::uint64_t packed) noexcept {
    return static_cast<std::size_t>((packed * 0x9E3779B97F4A7C15ULL) >>
                                    (64 - std::countr_zero(kSlots)));
  }

  std::array<std::uint64_t, kSlots> packed_{};
  std::array<std::string_view, kLong> longer_{};
};

// "ourselves", "themselves", "yourselves" are the stop words beyond eight bytes, "javascript"
// the technical one. The tables stay a third full or less, so most probes end at once.
constexpr WordSet<512, 3> kStopWordSet(kStopWords);
constexpr WordSet<64, 1> kTechnicalWordSet(kTechnicalWords);

template <std::size_t A, std::size_t B>
constexpr std::array<std::string_view, A + B> concatenate(
    const std::array<std::string_view, A>& a, const std::array<std::string_view, B>& b) {
  std::array<std::string_view, A + B> both{};
  std::copy(a.begin(), a.end(), both.begin());
  std::copy(b.begin(), b.end(), both.begin() + A);
  return both;
}

constexpr WordSet<512, 4> kStopOrTechnicalWordSet(concatenate(kStopWords, kTechnicalWords));

}  // namespace

bool is_stop_word(std::string_view word) noexcept { return kStopWordSet.contains(word); }

bool is_technical_word(std::string_view word) noexcept { return kTechnicalWordSet.contains(word); }

bool is_stop_or_technical_word(std::string_view word) noexcept {
  return kStopOrTechnicalWordSet.contains(word);
}

}  // namespace tarvelin::keywords
