// How much page content a crawl analyses at once. Analysing a page takes memory in proportion
// to its HTML, and more the more elements it holds (the parsed tree, the index of its elements
// and the checks' lists take some two hundred bytes per element, many times the bytes of a short
// tag), so the page tasks of a crawl share a budget of reckoned bytes: a page waits for its
// analysis until what it is reckoned to take fits, and one reckoned larger than the whole budget
// waits until it is analysed alone. Ordinary pages, a few hundred kilobytes at most, never wait.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string_view>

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

  // What the analysis of `content` is reckoned to take: its bytes, and kBytesPerTag for each
  // tag of its markup. A page of long texts and few tags is reckoned at its size; one of bare
  // images (five bytes a tag) at four times it.
  static constexpr std::size_t kBytesPerTag = 16;
  static std::size_t reckoned_bytes(std::string_view content) noexcept;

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
