#include "quarnel/crawler/start_chain.h"

#include <algorithm>
#include <utility>

#include "base/url.h"
#include "quarnel/utils/redirect_chain.h"
#include "quarnel/utils/url_helpers.h"

namespace tarvelin::crawler {
namespace {

// Whether the crawl follows a redirect to `target` as a page of its site, as the URL loop admits
// a link: an http or https URL of the base domain or a subdomain of it, a leading "www."
// ignored. Another port is another site; http to https on the default ports is not.
bool of_the_site(const std::string& target, std::string_view base_domain) {
  const std::optional<base::Url> url = base::Url::parse(target);
  if (!url || (url->scheme() != "http" && url->scheme() != "https")) return false;
  return same_host_ignoring_www(url->host(), base_domain);
}

}  // namespace

StartChain::StartChain(std::string start_url, std::string base_domain)
    : start_url_(std::move(start_url)), base_domain_(std::move(base_domain)), urls_{start_url_} {}

bool StartChain::redirected(std::string_view url, const std::string& target,
                            std::uint32_t redirects) {
  if (urls_.empty() || urls_.back() != url) return false;
  if (std::find(urls_.begin(), urls_.end(), target) != urls_.end()) {
    end(End::kLoop, target);
  } else if (redirects >= kLongestRedirectChain) {
    end(End::kTooLong, target);
  } else if (!of_the_site(target, base_domain_)) {
    std::vector<std::string> left = std::move(urls_);
    end(End::kOtherSite, target);
    left_ = std::move(left);
  } else {
    urls_.push_back(target);
    return false;
  }
  return true;
}

void StartChain::checked_redirect(std::string_view url, const std::string& target) {
  if (!ending_ || ending_->end != End::kOtherSite || ending_->url != url) return;
  if (std::find(left_.begin(), left_.end(), target) == left_.end()) return;
  ending_ = Ending{End::kLoop, target, {}, std::string(url)};
  left_.clear();
}

void StartChain::reached_page(std::string_view url) {
  if (!urls_.empty() && urls_.back() == url) urls_.clear();
}

void StartChain::no_page(std::string_view url, End end, std::string error) {
  if (!urls_.empty() && urls_.back() == url) this->end(end, std::string(url), std::move(error));
}

void StartChain::page_limit_reached() {
  if (!urls_.empty()) end(End::kPageLimit, urls_.back());
}

std::optional<StartChain::Ending> StartChain::ending() const {
  if (ending_ || urls_.empty()) return ending_;
  return Ending{End::kNoPage, urls_.back(), {}, {}};
}

void StartChain::end(End end, std::string url, std::string error) {
  urls_.clear();
  ending_ = Ending{end, std::move(url), std::move(error), {}};
}

}  // namespace tarvelin::crawler
