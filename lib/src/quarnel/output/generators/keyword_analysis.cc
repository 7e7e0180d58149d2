/*
 * Ranks the keywords of a whole site in two stages: pages are added one by one to a single table
 * keyed by word, then the table is drained, scored and sorted. All pages have to be added before
 * the ranking is taken, because a score depends on the final document frequency. Heading counts
 * and early weights can create entries for words that no n-gram list holds; the `counted` flag
 * keeps these out of the ranking.
 */
#include "quarnel/output/generators/keyword_analysis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tarvelin::output {
namespace {

using nlohmann::json;

constexpr std::array<std::string_view, 3> kNgramKeys = {"ngrams_1", "ngrams_2", "ngrams_3"};

const json* object_member(const json& analysis, std::string_view key) {
  if (!analysis.is_object()) return nullptr;
  const auto it = analysis.find(key);
  if (it == analysis.end() || !it->is_object()) return nullptr;
  return &*it;
}

// A non-negative integer count, reduced to its low 32 bits.
std::optional<std::uint32_t> count_of(const json& value) {
  // The cast keeps the low 32 bits, so a stored 4294967301 counts as 5.
  if (value.is_number_unsigned()) return static_cast<std::uint32_t>(value.get<std::uint64_t>());
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
    return static_cast<std::uint32_t>(value.get<std::int64_t>());
  }
  return std::nullopt;
}

}  // namespace

double keyword_score(double total, double document_frequency, double largest, double heading,
                     double early, double page_count) {
  // The document frequency must not be zero. A word on all pages has an idf of 0, so above half
  // the pages 70% of the total is added back: 20 uses across 10 of 10 pages give a base of 14. At
  // exactly half the second formula applies.
  const double idf = std::log(page_count / document_frequency);
  const double base = document_frequency / page_count > 0.5 ? (idf * total) * 0.3 + total * 0.7
                                                            : idf * total + largest * 0.1;
  const double heading_term = (heading * 0.2) * base;
  const double early_term = (early * 0.15) * base;
  return (base + heading_term) + early_term;
}

void KeywordTables::add_page(const std::vector<json>& analyses) {
  // The first page is number 1, so the initial last_page of 0 marks an entry that has no document
  // yet.
  ++pages_;
  for (const json& analysis : analyses) {
    for (std::string_view key : kNgramKeys) {
      const json* ngrams = object_member(analysis, key);
      if (ngrams == nullptr) continue;
      for (const auto& [ngram, value] : ngrams->items()) {
        const std::optional<std::uint32_t> count = count_of(value);
        if (!count) continue;
        // The entry is created only after the count was accepted, so an unusable value leaves no
        // trace in the table.
        Entry& entry = entries_[ngram];
        if (!entry.counted) {
          entry.counted = true;
          entry.largest = *count;
        }
        entry.total += *count;
        entry.largest = std::max(entry.largest, *count);
        // An n-gram found in several analyses or lists of one page adds to the total each time but
        // to the documents once.
        if (entry.last_page != pages_) {
          entry.last_page = pages_;
          ++entry.documents;
        }
      }
    }
    if (const json* headings = object_member(analysis, "heading_counts")) {
      for (const auto& [word, value] : headings->items()) {
        if (const std::optional<std::uint32_t> count = count_of(value)) {
          entries_[word].heading += *count;
        }
      }
    }
    if (const json* weights = object_member(analysis, "early_position_weight")) {
      for (const auto& [word, value] : weights->items()) {
        if (!value.is_number()) continue;
        const double weight = value.get<double>();
        Entry& entry = entries_[word];
        // NaN never replaces a stored weight, and the first weight is stored as it is.
        if (!entry.has_early || weight > entry.early) {
          entry.has_early = true;
          entry.early = weight;
        }
      }
    }
  }
}

std::vector<KeywordScore> KeywordTables::take_ranking(std::uint64_t page_count) {
  std::vector<KeywordScore> scores;
  scores.reserve(entries_.size());
  const auto pages = static_cast<double>(page_count);
  while (!entries_.empty()) {
    // Taking the node out of the map makes its key movable; it is moved only after the score has
    // been computed from the same node.
    auto node = entries_.extract(entries_.begin());
    const Entry& entry = node.mapped();
    if (!entry.counted) continue;
    const double score = keyword_score(entry.total, entry.documents, entry.largest, entry.heading,
                                       entry.has_early ? entry.early : 0, pages);
    scores.push_back(KeywordScore{std::move(node.key()), score});
  }
  entries_ = {};
  // A NaN score (an infinite early weight times a zero base) sorts with the lowest, so the
  // order stays a strict weak ordering.
  const auto rank = [](double score) {
    return std::isnan(score) ? -std::numeric_limits<double>::infinity() : score;
  };
  std::sort(scores.begin(), scores.end(), [&](const KeywordScore& a, const KeywordScore& b) {
    if (rank(a.score) != rank(b.score)) return rank(a.score) > rank(b.score);
    return a.keyword < b.keyword;
  });
  return scores;
}

}  // namespace tarvelin::output
