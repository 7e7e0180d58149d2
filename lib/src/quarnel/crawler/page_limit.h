// The page limit of a crawl, shared by the URL loop and its page tasks. A limit of N allows N
// fetched pages of the site: every page the crawl requests and receives counts, whether it is
// analysed and stored, skipped as a duplicate of a page seen before, or fails its analysis;
// external links and pages blocked by robots.txt do not.
//
// The loop takes a place for each page of the site before it dispatches it, so no more pages are
// in flight than the limit has room for, and a crawl that lists the same page many times stops
// after N fetches of it. A page that arrives keeps its place for good; a place whose page does
// not arrive (blocked by robots.txt, a failed request) is given back and the loop fills it with
// the next page waiting. The limit is reached only when N pages have arrived: places held by
// pages still in flight may yet come back.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace tarvelin::crawler {

class PageLimit {
 public:
  // One page's place. Given back when it is dropped before its page arrived. An empty place
  // (default-constructed, or taken where there is no limit) does nothing.
  class Place {
   public:
    Place() = default;
    Place(Place&& other) noexcept;
    Place& operator=(Place&& other) noexcept;
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    ~Place();

    // The page was received: the place stays taken and counts toward the limit.
    void arrive() noexcept;
    // Gives the place back now, for a page that will not be requested or did not arrive.
    void give_back() noexcept;

   private:
    friend class PageLimit;
    explicit Place(std::shared_ptr<PageLimit> limit) : limit_(std::move(limit)) {}
    std::shared_ptr<PageLimit> limit_;  // null once arrived or given back
  };

  // No limit when `max_pages` is absent; 0 allows no page at all.
  explicit PageLimit(std::optional<std::uint64_t> max_pages) : max_pages_(max_pages) {}
  PageLimit(const PageLimit&) = delete;
  PageLimit& operator=(const PageLimit&) = delete;

  // A place for a page about to be dispatched; nothing when every place is held. Without a
  // limit every call gives an empty place.
  static std::optional<Place> take(const std::shared_ptr<PageLimit>& limit) noexcept;
  // As many pages as the limit allows have arrived: no further page may be requested.
  bool reached() const noexcept;

 private:
  const std::optional<std::uint64_t> max_pages_;
  std::atomic<std::uint64_t> held_{0};  // places taken and not given back
  std::atomic<std::uint64_t> arrived_{0};
};

}  // namespace tarvelin::crawler
