#include "quarnel/crawler/start_chain.h"

#include <algorithm>
#include <utility>

#include "quarnel/utils/redirect_chain.h"

namespace tarvelin::crawler {

StartChain::StartChain(std::string start_url)
    : start_url_(std::move(start_url)), urls_{start_url_} {}

const StartChain::NoPage* StartChain::met(std::string_view url,
                                          const std::optional<std::string>& target,
                                          std::uint32_t redirects) {
  if (urls_.empty() || urls_.back() != url) return nullptr;
  if (!target) {
    urls_.clear();
    return nullptr;
  }
  const bool loop = std::find(urls_.begin(), urls_.end(), *target) != urls_.end();
  if (!loop && redirects < kLongestRedirectChain) {
    urls_.push_back(*target);
    return nullptr;
  }
  urls_.clear();
  no_page_ = NoPage{loop, *target};
  return &*no_page_;
}

}  // namespace tarvelin::crawler
