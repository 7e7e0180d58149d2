// The page limit of a crawl, shared by the URL loop and its page tasks. A limit of N allows N
// fetched pages of the site: every page the crawl requests and receives counts, whether it is
// analysed and stored or fails its analysis; external links and pages blocked by robots.txt do
// not, and neither does a page that repeats the content of one received before, while the
// limit's allowance for such duplicates lasts.
//
// The loop takes a place for each page of the site before it dispatches it, so no more pages are
// in flight than the limit has room for. A page that arrives keeps its place for good; a place
// whose page does not arrive (blocked by robots.txt, a failed request) is given back and the loop
// fills it with the next page waiting. A duplicate gives its place back too, but at most 3N
// duplicates do: after that they keep their places, so a crawl that lists one page under
// thousands of URLs stops after at most 4N fetches of it. The limit is reached only when N pages
// have arrived: places held by pages still in flight may yet come back.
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
    // The page was received but repeats one received before and is not stored: the place is
    // given back while the limit's allowance for duplicates lasts, and counts as arrived after.
    void arrive_as_duplicate() noexcept;

   private:
    friend class PageLimit;
    explicit Place(std::shared_ptr<PageLimit> limit) : limit_(std::move(limit)) {}
    std::shared_ptr<PageLimit> limit_;  // null once arrived or given back
  };

  // Duplicates whose places go back, per page the limit allows. Each costs a HEAD and a GET:
  // with the N pages that keep their places, a limit of N costs at most 8N page requests
  // however many URLs answer one page.
  static constexpr std::uint64_t kDuplicatesPerPage = 3;

  // No limit when `max_pages` is absent; 0 allows no page at all.
  explicit PageLimit(std::optional<std::uint64_t> max_pages);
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
  std::atomic<std::uint64_t> duplicates_left_;  // duplicates whose places may still go back
};

}  // namespace tarvelin::crawler
