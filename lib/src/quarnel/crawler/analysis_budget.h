// How much page content a crawl analyses at once. Analysing a page takes memory in proportion
// to its HTML (its parsed tree, link records and stored outputs come to some 40 bytes per byte
// of a page made of links), so the page tasks of a crawl share a budget of content bytes: a
// page waits for its analysis until its bytes fit, and one larger than the whole budget waits
// until it is analysed alone. Ordinary pages, a few hundred kilobytes at most, never wait.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace tarvelin::crawler {

class AnalysisBudget {
 public:
  // The budget of a crawl: the largest page the crawl reads, and room beside it.
  static constexpr std::size_t kCrawlBytes = 16 * 1024 * 1024;

  // Bytes of content held while a page is analysed and stored; given back when it ends.
  class Share {
   public:
    Share(Share&& other) noexcept;
    Share& operator=(Share&&) = delete;
    ~Share();

    // Whether the share is all a page of `bytes` bytes takes.
    bool covers(std::size_t bytes) const noexcept;

   private:
    friend class AnalysisBudget;
    Share(AnalysisBudget* budget, std::size_t bytes) noexcept : budget_(budget), bytes_(bytes) {}

    AnalysisBudget* budget_;
    std::size_t bytes_;
  };

  explicit AnalysisBudget(std::size_t capacity) : capacity_(capacity) {}
  AnalysisBudget(const AnalysisBudget&) = delete;
  AnalysisBudget& operator=(const AnalysisBudget&) = delete;

  // Waits until `bytes` (at most the whole budget) fit beside the shares held, and takes them.
  Share take(std::size_t bytes);

  // The bytes held by shares now, and the takers waiting for room.
  std::size_t held() const;
  std::size_t waiting() const;

 private:
  void give_back(std::size_t bytes);

  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable freed_;
  std::size_t held_ = 0;
  std::size_t waiting_ = 0;
};

}  // namespace tarvelin::crawler
