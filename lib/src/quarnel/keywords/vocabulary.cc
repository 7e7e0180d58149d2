#include "quarnel/keywords/vocabulary.h"

#include <algorithm>
#include <array>
#include <bit>
#include <numeric>
#include <utility>

#include "base/default_init_allocator.h"
#include "base/packed_bytes.h"

namespace tarvelin::keywords {
namespace {

constexpr std::size_t kInitialSlots = 1024;  // a power of two

// N-gram keys: every one is written before it is read, so growing the list leaves them unset.
template <typename Key>
using Keys = std::vector<Key, base::DefaultInitAllocator<Key>>;

// Sorts keys whose set bits all lie below `bits`, a digit at a time from the lowest. The
// digits are as few as a count table that stays in the first-level cache allows, so the keys
// of a page's n-grams (20 to 40 bits) take two to four passes. Short lists go to a comparison
// sort, for which the counting passes would cost more than they save.
template <typename Key>
void sort_keys(Keys<Key>& keys, unsigned bits) {
  constexpr std::size_t kComparisonSortBelow = 256;
  constexpr unsigned kMaxDigitBits = 11;
  if (keys.size() < kComparisonSortBelow) {
    std::sort(keys.begin(), keys.end());
    return;
  }
  const unsigned passes = std::max(1u, (bits + kMaxDigitBits - 1) / kMaxDigitBits);
  const unsigned digit_bits = (bits + passes - 1) / passes;
  const Key digit_mask = (Key{1} << digit_bits) - 1;
  Keys<Key> other(keys.size());
  std::vector<std::uint32_t> starts((std::size_t{1} << digit_bits) + 1);
  for (unsigned shift = 0; shift < bits; shift += digit_bits) {
    std::fill(starts.begin(), starts.end(), 0);
    for (const Key key : keys) ++starts[static_cast<std::size_t>((key >> shift) & digit_mask) + 1];
    std::partial_sum(starts.begin(), starts.end(), starts.begin());
    for (const Key key : keys) {
      other[starts[static_cast<std::size_t>((key >> shift) & digit_mask)]++] = key;
    }
    keys.swap(other);
  }
}

// Counts the runs of N consecutive word ranks, packed into one key each, and stores their texts
// in byte order: the words hold no byte at or below the blank that joins them, so a text that
// runs on past a shorter one sorts after it, as a longer word does, and the order of the texts
// is the order of the rank tuples. A run of one word repeated is left out.
template <std::size_t N, typename Key>
void count_runs(std::span<const std::string_view> words_by_rank,
                std::span<const std::uint32_t> ranks, unsigned rank_bits, NgramCounts& counts) {
  const Key mask = (Key{1} << rank_bits) - 1;
  Keys<Key> keys;
  if (ranks.size() >= N) keys.reserve(ranks.size() - N + 1);
  for (std::size_t i = 0; i + N <= ranks.size(); ++i) {
    bool repeated = N > 1;
    Key key = 0;
    for (std::size_t j = 0; j < N; ++j) {
      repeated = repeated && ranks[i + j] == ranks[i];
      key = (key << rank_bits) | ranks[i + j];
    }
    if (!repeated) keys.push_back(key);
  }
  sort_keys(keys, static_cast<unsigned>(N) * rank_bits);

  const auto word_of = [&](Key key, std::size_t j) {
    return words_by_rank[static_cast<std::size_t>((key >> (rank_bits * (N - 1 - j))) & mask)];
  };
  std::size_t distinct = 0;
  std::size_t text_bytes = 0;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i > 0 && keys[i] == keys[i - 1]) continue;
    ++distinct;
    text_bytes += N - 1;
    for (std::size_t j = 0; j < N; ++j) text_bytes += word_of(keys[i], j).size();
  }
  counts.clear();
  counts.reserve(distinct, text_bytes);
  std::array<std::string_view, N> words;
  for (std::size_t i = 0; i < keys.size();) {
    std::size_t end = i + 1;
    while (end < keys.size() && keys[end] == keys[i]) ++end;
    for (std::size_t j = 0; j < N; ++j) words[j] = word_of(keys[i], j);
    counts.append_joined(words, ' ', static_cast<std::uint32_t>(end - i));
    i = end;
  }
}

// The first eight bytes of a word as a number that orders like the bytes (missing bytes count
// as zero, which no word holds).
std::uint64_t order_prefix(std::string_view word) noexcept {
  // The packed bytes hold the first byte lowest and zeros above the last: turned around, the
  // first is highest and the zeros lowest.
  return __builtin_bswap64(base::pack_bytes(word.data(), std::min<std::size_t>(word.size(), 8)));
}

// A hash of a word, read eight bytes at a time: most words take one or two reads, where the
// standard library's string hash is a call per word.
std::size_t hash_word(std::string_view word) noexcept {
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;
  std::uint64_t hash = word.size() * kMultiplier;
  for (std::size_t at = 0; at < word.size(); at += 8) {
    const std::uint64_t chunk =
        base::pack_bytes(word.data() + at, std::min<std::size_t>(8, word.size() - at));
    hash = (hash ^ chunk) * kMultiplier;
    hash ^= hash >> 32;
  }
  // The table takes the low bits: fold the high ones in.
  hash ^= hash >> 29;
  hash *= 0xBF58476D1CE4E5B9ULL;
  return static_cast<std::size_t>(hash ^ (hash >> 32));
}

}  // namespace

std::uint32_t Vocabulary::intern(std::string_view word) {
  if (2 * (entries_.size() + 1) > slots_.size()) grow();
  const std::size_t hash = hash_word(word);
  const std::uint64_t tag = tag_of(hash);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const std::uint64_t slot = slots_[at];
    if (slot == 0) {
      const auto id = static_cast<std::uint32_t>(entries_.size());
      entries_.push_back({hash, words_.size(), word.size()});
      words_.append(word);
      slots_[at] = tag | (id + 1);
      return id;
    }
    // The tag settles most mismatches without a look at the entry.
    if ((slot & ~kIdBits) != tag) continue;
    const auto id = static_cast<std::uint32_t>((slot & kIdBits) - 1);
    if (this->word(id) == word) return id;
  }
}

void Vocabulary::grow() {
  std::vector<std::uint64_t> bigger(slots_.empty() ? kInitialSlots : 2 * slots_.size(), 0);
  const std::size_t mask = bigger.size() - 1;
  for (std::uint32_t id = 0; id < entries_.size(); ++id) {
    std::size_t at = entries_[id].hash & mask;
    while (bigger[at] != 0) at = (at + 1) & mask;
    bigger[at] = tag_of(entries_[id].hash) | (id + 1);
  }
  slots_ = std::move(bigger);
}

Vocabulary::Order Vocabulary::order() const {
  // Most words differ in their first eight bytes, so most comparisons are of two numbers.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> keyed(entries_.size());
  for (std::uint32_t id = 0; id < entries_.size(); ++id) keyed[id] = {order_prefix(word(id)), id};
  std::sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return word(a.second) < word(b.second);
  });
  Order order;
  order.ids.resize(entries_.size());
  order.ranks.resize(entries_.size());
  for (std::uint32_t rank = 0; rank < keyed.size(); ++rank) {
    order.ids[rank] = keyed[rank].second;
    order.ranks[keyed[rank].second] = rank;
  }
  return order;
}

void count_ngrams(const Vocabulary& vocabulary, const Vocabulary::Order& order,
                  std::span<const std::uint32_t> words, KeywordSignals& record) {
  std::vector<std::string_view> words_by_rank(vocabulary.size());
  std::size_t vocabulary_bytes = 0;
  for (std::uint32_t rank = 0; rank < words_by_rank.size(); ++rank) {
    words_by_rank[rank] = vocabulary.word(order.ids[rank]);
    vocabulary_bytes += words_by_rank[rank].size();
  }
  std::vector<std::uint32_t> ranks(words.size());
  std::vector<std::uint32_t> singles(vocabulary.size(), 0);
  for (std::size_t i = 0; i < words.size(); ++i) {
    ranks[i] = order.ranks[words[i]];
    ++singles[ranks[i]];
  }
  record.ngrams_1.clear();
  record.ngrams_1.reserve(vocabulary.size(), vocabulary_bytes);
  for (std::uint32_t rank = 0; rank < singles.size(); ++rank) {
    if (singles[rank] != 0) record.ngrams_1.append(words_by_rank[rank], singles[rank]);
  }
  const auto rank_bits =
      static_cast<unsigned>(std::bit_width(std::max<std::size_t>(vocabulary.size(), 2) - 1));
  // A rank takes at most 32 bits: two fit one 64-bit key, three only while a rank takes 21
  // bits or fewer (a vocabulary of two million words), and a wider key otherwise.
  count_runs<2, std::uint64_t>(words_by_rank, ranks, rank_bits, record.ngrams_2);
  if (3 * rank_bits <= 64) {
    count_runs<3, std::uint64_t>(words_by_rank, ranks, rank_bits, record.ngrams_3);
  } else {
    count_runs<3, unsigned __int128>(words_by_rank, ranks, rank_bits, record.ngrams_3);
  }
}

}  // namespace tarvelin::keywords
