// The rows a crawl stored, looked up as the target of a link: the row the crawler fetched for
// the link, and where that row's chain of redirects ends.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/text_hash.h"

namespace tarvelin::output {

// What a link's target came to in the crawl.
struct CrawledTarget {
  enum class End : std::uint8_t {
    kRow,      // a row that is no redirect, or a redirect to a URL the crawl stored no answer for
    kLoop,     // a redirect back to a URL the chain passed
    kTooLong,  // more redirects than the crawl follows
  };
  End end = End::kRow;
  // The status of the row where the chain ends (the row's own when it is no redirect); of the
  // last redirect stored when the chain loops or is too long.
  std::int32_t status = 0;
  // Redirects followed from the row the crawler fetched for the link.
  std::uint32_t redirects = 0;
  // Valid while the targets live: the URL of the row where the chain ends; for a loop, the URL
  // it comes back to; for a chain too long, where its last redirect stored leads.
  std::string_view url;

  // Whether a visitor following the link meets no page: an error status, or a chain of
  // redirects that never ends.
  bool broken() const;
};

class CrawledTargets {
 public:
  // A stored row: its URL, its status and, for a redirect answer, its target. A later row of the
  // same URL replaces an earlier one.
  void add(std::string_view url, std::int32_t status,
           const std::optional<std::string>& redirected_to);

  // The row the crawler fetched for a link written as `url` (the URL as written, else without
  // its fragment, since the crawler never sends one, else that with one trailing '/' added or
  // every trailing '/' removed, as a page may link a folder either way; only a row with a status
  // of 1 or more is a match) and where its chain of redirects ends, followed for at most as many
  // redirects as the crawl follows. Each redirect's target is looked up as written or without
  // its fragment only: where the crawl stored no answer for it, the chain ends at the redirect.
  std::optional<CrawledTarget> find(std::string_view url) const;

 private:
  struct Row {
    std::int32_t status = 0;
    std::string redirected_to;  // held by redirect answers only
  };
  using Rows = std::unordered_map<std::string, Row, base::TextHash, std::equal_to<>>;

  Rows rows_;
};

// Whether a stored row is a redirect answer: a status of 300 to 399 with a target to go on to.
// A 3xx without one (a 300 Multiple Choices with no Location) leads nowhere, and a visitor sees
// its body as a page.
bool is_redirect_answer(std::int32_t status, const std::optional<std::string>& redirected_to);

// `url` with every trailing '/' removed, or with one appended when it has none.
std::string slash_variant(std::string_view url);

}  // namespace tarvelin::output
