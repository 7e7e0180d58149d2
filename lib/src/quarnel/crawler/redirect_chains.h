// How many redirects lead to each URL the crawl follows a chain of redirects to, counted as a
// browser counts them: from the URL a page linked (or a seed of the crawl), whichever way the
// crawl met the URL first. A URL counts the fewest of the ways the crawl reached it, so a page's
// link into a chain the crawl already followed leads on from there: where that lowers the count
// of a URL fetched already, the URLs it led to count fewer too, and a chain stopped at the
// longest the crawl follows is followed on.
//
// The URL loop keeps one for its crawl. A URL no chain reached counts 0 and has no entry; the
// entries are the URLs waiting or running that redirects reached, and the redirects fetched on a
// chain with where they led.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/text_hash.h"

namespace tarvelin::crawler {

class RedirectChains {
 public:
  // A URL to follow, and the redirects through which the crawl reaches it.
  struct Onward {
    std::string url;
    std::uint32_t redirects = 0;
  };

  // The redirects through which the crawl reached `url`: 0 for a page's link or a seed.
  std::uint32_t redirects_to(std::string_view url) const;

  // `url`, met for the first time, was reached through `redirects`.
  void met(std::string_view url, std::uint32_t redirects);

  // `url`, met before (waiting, running or fetched), was reached again through `redirects`. It
  // counts the fewer, and the URLs its chain led to count fewer with it. Returns the target of
  // the chain's last redirect, with its count, where the chain was stopped and now may be
  // followed on.
  std::optional<Onward> met_again(std::string_view url, std::uint32_t redirects);

  // The task of `url` led on to `target` (a redirect's target, or where the browser's
  // navigations ended). Returns the target to follow, or nothing where `url` was reached through
  // the longest chain the crawl follows: the chain stops there, until a shorter way to `url`
  // hands its target over.
  std::optional<Onward> led_to(std::string_view url, std::string target);

  // The task of `url` ended without leading on: a page's links count from 0.
  void ended(std::string_view url);

  void clear() noexcept { entries_.clear(); }

 private:
  struct Entry {
    std::uint32_t redirects = 0;
    std::optional<std::string> target;  // once fetched and led on
  };

  std::unordered_map<std::string, Entry, base::TextHash, std::equal_to<>> entries_;
};

}  // namespace tarvelin::crawler
