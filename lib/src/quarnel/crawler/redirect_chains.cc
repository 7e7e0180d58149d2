#include "quarnel/crawler/redirect_chains.h"

#include <utility>

#include "quarnel/utils/redirect_chain.h"

namespace tarvelin::crawler {

std::uint32_t RedirectChains::redirects_to(std::string_view url) const {
  const auto found = entries_.find(url);
  return found == entries_.end() ? 0 : found->second.redirects;
}

void RedirectChains::met(std::string_view url, std::uint32_t redirects) {
  if (redirects > 0) entries_.try_emplace(std::string(url), Entry{redirects, std::nullopt});
}

// A chain is walked from `url` on while its URLs count fewer than before: counts only fall, so
// each URL of the crawl is lowered at most as often as the longest chain is long.
std::optional<RedirectChains::Onward> RedirectChains::met_again(std::string_view url,
                                                                std::uint32_t redirects) {
  Onward at{std::string(url), redirects};
  for (;;) {
    const auto found = entries_.find(at.url);
    if (found == entries_.end() || found->second.redirects <= at.redirects) return std::nullopt;
    Entry& entry = found->second;
    // Its target was not followed: the URL was reached through the longest chain.
    const bool stopped = entry.redirects >= kLongestRedirectChain;
    entry.redirects = at.redirects;
    std::optional<Onward> next;
    if (entry.target) next = Onward{*entry.target, at.redirects + 1};
    // A URL reached through none needs no entry.
    if (at.redirects == 0) entries_.erase(found);
    if (!next || stopped) return next;
    at = std::move(*next);
  }
}

std::optional<RedirectChains::Onward> RedirectChains::led_to(std::string_view url,
                                                             std::string target) {
  const auto found = entries_.find(url);
  // A URL reached through none cannot count fewer, so where it led needs no record.
  if (found == entries_.end()) return Onward{std::move(target), 1};
  found->second.target = target;
  if (found->second.redirects >= kLongestRedirectChain) return std::nullopt;
  return Onward{std::move(target), found->second.redirects + 1};
}

void RedirectChains::ended(std::string_view url) {
  if (const auto found = entries_.find(url); found != entries_.end()) entries_.erase(found);
}

}  // namespace tarvelin::crawler
