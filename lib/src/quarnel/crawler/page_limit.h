// The page limit of a crawl, shared by the URL loop and its page tasks. A limit of N allows N
// fetched pages of the site: every page the crawl requests counts, whether it is analysed and
// stored, skipped as a duplicate of a page seen before, or fails its analysis; external links
// and pages blocked by robots.txt do not. A page task takes its place before it requests the
// page, so pages already in flight when the limit is used up end without a request, and a
// crawl that lists the same page many times stops after N fetches of it. A place whose
// request brought no page is given back.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

namespace tarvelin::crawler {

class PageLimit {
 public:
  // No limit when `max_pages` is absent; 0 allows no page at all.
  explicit PageLimit(std::optional<std::uint64_t> max_pages) : max_pages_(max_pages) {}
  PageLimit(const PageLimit&) = delete;
  PageLimit& operator=(const PageLimit&) = delete;

  // Takes a place for a page about to be requested; false when every place is taken.
  bool take() noexcept;
  // Frees a place taken for a request that brought no page.
  void give_back() noexcept;
  // Every place is taken: no further page may be requested.
  bool reached() const noexcept;

 private:
  const std::optional<std::uint64_t> max_pages_;
  std::atomic<std::uint64_t> taken_{0};
};

}  // namespace tarvelin::crawler
