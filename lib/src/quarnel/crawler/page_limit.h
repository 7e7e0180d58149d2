// The page limit of a crawl, shared by the URL loop and its page tasks. A limit of N allows N
// page results: pages of the site that were fetched, were no repeat of a body received before,
// and were analysed. Nothing else ever counts, however often it happens: a body that repeats one
// received before, a failed request or analysis, a page blocked by robots.txt or refused by the
// network guard, an external link. A page result counts even when the crawl database refuses its
// row, since its links are followed all the same.
//
// Only a page result hands its links back to the loop, so a crawl requests its start URLs and
// the links of at most N pages, however many of them repeat a page or fail.
//
// The loop takes a place for each page of the site before it dispatches it, so no more pages are
// in flight than the limit still has room for, and never more than N page results are made (and
// stored). A place is kept only when its task hands back a page result; on every other way out
// it is given back and the loop fills it with the next page waiting. The limit is reached only
// when N places are kept: places held by pages still in flight may yet come back.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace tarvelin::crawler {

class PageLimit {
 public:
  // One page's place. Given back when it is dropped before it was kept. An empty place
  // (default-constructed, or taken where there is no limit) does nothing.
  class Place {
   public:
    Place() = default;
    Place(Place&& other) noexcept;
    Place& operator=(Place&& other) noexcept;
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    ~Place();

    // The page's task handed back a page result: the place stays taken and counts toward the
    // limit.
    void keep() noexcept;
    // Gives the place back now, for a page whose task made no page result.
    void give_back() noexcept;

   private:
    friend class PageLimit;
    explicit Place(std::shared_ptr<PageLimit> limit) : limit_(std::move(limit)) {}
    std::shared_ptr<PageLimit> limit_;  // null once kept or given back
  };

  // No limit when `max_pages` is absent; 0 allows no page at all.
  explicit PageLimit(std::optional<std::uint64_t> max_pages);
  PageLimit(const PageLimit&) = delete;
  PageLimit& operator=(const PageLimit&) = delete;

  // A place for a page about to be dispatched; nothing when every place is held. Without a
  // limit every call gives an empty place.
  static std::optional<Place> take(const std::shared_ptr<PageLimit>& limit) noexcept;
  // As many page results as the limit allows were made: no further page may be requested.
  bool reached() const noexcept;

 private:
  const std::optional<std::uint64_t> max_pages_;
  std::atomic<std::uint64_t> held_{0};  // places taken and not given back
  std::atomic<std::uint64_t> kept_{0};
};

}  // namespace tarvelin::crawler
