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
  // The status of the row where the link's chain of redirects ends; the row's own when it is no
  // redirect.
  std::int32_t status = 0;
  // Redirects followed from the row the crawler fetched for the link, and the URL of the row
  // they end at (valid while the targets live); 0 and the fetched row's own URL without one.
  std::uint32_t redirects = 0;
  std::string_view final_url;
};

class CrawledTargets {
 public:
  // A stored row: its URL, its status and, for a redirect, its target. A later row of the same
  // URL replaces an earlier one.
  void add(std::string_view url, std::int32_t status,
           const std::optional<std::string>& redirected_to);

  // Where the chains of redirects end; call once, after the last add().
  void follow_redirects();

  // The row the crawler fetched for a link written as `url`: the URL as written, else without
  // its fragment (the crawler never sends one), else that with one trailing '/' added or every
  // trailing '/' removed; only a row with a status of 1 or more is a match.
  std::optional<CrawledTarget> find(std::string_view url) const;

 private:
  enum class Walk : std::uint8_t { kOpen, kOnPath, kSettled };
  struct Row {
    std::int32_t status = 0;
    std::string redirected_to;  // held by redirects (status 300 to 399) only
    Walk walk = Walk::kOpen;
    std::int32_t final_status = 0;
    std::uint32_t redirects = 0;
    const std::string* final_url = nullptr;
  };
  using Rows = std::unordered_map<std::string, Row, base::TextHash, std::equal_to<>>;

  Rows rows_;
};

// `url` with every trailing '/' removed, or with one appended when it has none.
std::string slash_variant(std::string_view url);

}  // namespace tarvelin::output
