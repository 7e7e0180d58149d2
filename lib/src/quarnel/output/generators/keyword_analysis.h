// The site-wide keyword ranking of the HTML index: every n-gram of the crawl's page analyses,
// scored by how often and how widely it occurs (a TF-IDF variant with heading and early-position
// boosts).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace tarvelin::output {

struct KeywordScore {
  std::string keyword;
  double score = 0;
};

// The five tables the scores are computed from, filled one page analysis at a time. Counts are
// 32-bit: a stored count keeps its low 32 bits, and sums wrap around.
class KeywordTables {
 public:
  // Adds one page: every analysis of the page (normally one) counts, and the page adds one to
  // the document frequency of each n-gram it holds.
  void add_page(const std::vector<nlohmann::json>& analyses);

  // One score per n-gram of the totals table (see keyword_score), sorted by score, highest
  // first; equal scores in ascending keyword order. Empties the tables: the keywords move into
  // the ranking rather than being copied, which lowers the peak memory of a large site.
  std::vector<KeywordScore> take_ranking(std::uint64_t page_count);

 private:
  // Kept small: a large site has hundreds of thousands of n-grams.
  struct Entry {
    std::uint32_t total = 0;
    std::uint32_t documents = 0;
    std::uint32_t largest = 0;
    std::uint32_t heading = 0;
    std::uint32_t last_page = 0;  // the page that last added to `documents`
    bool counted = false;         // present in the totals table
    bool has_early = false;
    double early = 0;
  };
  std::unordered_map<std::string, Entry> entries_;
  std::uint32_t pages_ = 0;
};

// The score of a keyword with total count M, document frequency df, largest count L, heading
// count H and early weight E over N pages:
//   idf = ln(N / df); base = df / N > 0.5 ? idf * M * 0.3 + M * 0.7 : idf * M + L * 0.1;
//   score = base + H * 0.2 * base + E * 0.15 * base.
double keyword_score(double total, double document_frequency, double largest, double heading,
                     double early, double page_count);

}  // namespace tarvelin::output
