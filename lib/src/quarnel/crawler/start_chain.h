// The chain of redirects from a crawl's start URL, as the URL loop meets it. A start URL whose
// redirects loop, or go on past the longest chain the crawl follows, reaches no page: the crawl
// then holds nothing of the site but those redirects, and must not end as a success.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelin::crawler {

class StartChain {
 public:
  // How the chain ended without a page: at the URL where its redirects looped, or with the
  // target of the redirect past the longest chain.
  struct NoPage {
    bool loop = false;
    std::string target;
  };

  explicit StartChain(std::string start_url);

  const std::string& start_url() const noexcept { return start_url_; }

  // The task of `url` ended: as a redirect answer to `target`, reached through `redirects`
  // redirects, or (no target) any other way. Only the chain's last URL takes it on: the chain
  // leads on to the target, or ends there. Returns how it ended when it reached no page.
  const NoPage* met(std::string_view url, const std::optional<std::string>& target,
                    std::uint32_t redirects);

  // Set once the chain looped or went on past the longest chain.
  const std::optional<NoPage>& no_page() const noexcept { return no_page_; }

 private:
  std::string start_url_;
  std::vector<std::string> urls_;  // the chain so far; empty once it ended
  std::optional<NoPage> no_page_;
};

}  // namespace tarvelin::crawler
