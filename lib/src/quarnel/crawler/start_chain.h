// The chain of redirects from a crawl's start URL (or from the first URL a sitemap lists), as the
// URL loop meets it, and where it ended when it reached no page of the site: the crawl run says so
// when the crawl stored none. The chain ends at the first URL whose task makes no redirect answer,
// or where the crawl does not follow its redirect. Where it left the site, the check of the URL it
// left to may show that URL redirecting back into the chain: a loop through the other site.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelin::crawler {

class StartChain {
 public:
  // Why the chain reached no page, at `Ending::url`.
  enum class End {
    kOtherSite,  // a redirect leads off the site (another host, port or scheme), to the URL
    kRobots,     // robots.txt forbids the URL
    kFailed,     // the request for the URL failed, with `Ending::error`
    kNoPage,     // the URL gave no page for a reason its task logged (the network guard refused
                 // it, its analysis failed)
    kLoop,       // the redirects loop at the URL (through `Ending::through` on another site)
    kTooLong,    // the redirect past the longest chain the crawl follows leads to the URL
    kPageLimit,  // the page limit was reached before the URL, where the redirects lead
  };
  struct Ending {
    End end = End::kNoPage;
    std::string url;
    std::string error;
    std::string through;  // for a loop through another site: where the chain left to
  };

  // `base_domain` is the crawl's site, as the URL loop admits links to it.
  StartChain(std::string start_url, std::string base_domain);

  const std::string& start_url() const noexcept { return start_url_; }

  // Only the chain's last URL moves it on; the tasks of other URLs are none of its business.
  // The task of `url`, reached through `redirects` redirects, made a redirect answer to
  // `target`: the chain leads on to it, unless that leaves the site, loops, or goes on past the
  // longest chain. True when the chain ended there.
  bool redirected(std::string_view url, const std::string& target, std::uint32_t redirects);
  // The check of `url`, a URL of another site, answered with a redirect to `target`, which the
  // crawl does not follow. Where the chain left the site to `url`, a `target` in the chain makes
  // its end a loop through that site.
  void checked_redirect(std::string_view url, const std::string& target);
  // The task of `url` made a page: the chain reached one.
  void reached_page(std::string_view url);
  // The task of `url` made no page, for the reason `end` (with the failure's `error`).
  void no_page(std::string_view url, End end, std::string error = {});
  // The crawl stopped at its page limit: a chain still waiting for its next URL ends before it.
  void page_limit_reached();

  // How the chain ended without a page: none where it reached one. A chain that never ended
  // (the crawl stopped before its next URL for a reason the crawl says itself) ended there
  // without a page.
  std::optional<Ending> ending() const;

 private:
  void end(End end, std::string url, std::string error = {});

  std::string start_url_;
  std::string base_domain_;
  std::vector<std::string> urls_;  // the chain so far; empty once it ended
  std::optional<Ending> ending_;
  // Once the chain left the site: its URLs, to tell a redirect back into it.
  std::vector<std::string> left_;
};

}  // namespace tarvelin::crawler
