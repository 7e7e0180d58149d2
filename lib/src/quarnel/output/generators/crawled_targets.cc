#include "quarnel/output/generators/crawled_targets.h"

#include <algorithm>
#include <array>

#include "quarnel/utils/redirect_chain.h"
#include "quarnel/utils/url_helpers.h"

namespace tarvelin::output {
namespace {

constexpr std::int32_t kFirstBrokenStatus = 400;

// The row of `url` when it has a status of 1 or more.
template <typename Rows>
auto* with_status(Rows& rows, std::string_view url) {
  const auto found = rows.find(url);
  return found != rows.end() && found->second.status >= 1 ? &*found : nullptr;
}

// The row the crawler fetched for a redirect's target: the target as stored, else without its
// fragment, which the crawler never sends. Never its slash variant: the crawler fetches the
// target as the redirect names it, and where it stored no answer for it (a page that repeats a
// stored one, one robots.txt forbids, a failed fetch, one past the page limit), the variant of
// /docs/ is the redirect /docs itself, and a working folder link would pass for a loop.
template <typename Rows>
auto* fetched_target(Rows& rows, std::string_view url) {
  if (auto* row = with_status(rows, url)) return row;
  const std::string_view sent = strip_fragment(url);
  return sent.size() != url.size() ? with_status(rows, sent) : nullptr;
}

// The row the crawler fetched for a page's link, tried as CrawledTargets::find says.
template <typename Rows>
auto* fetched_link(Rows& rows, std::string_view url) {
  if (auto* row = fetched_target(rows, url)) return row;
  return with_status(rows, slash_variant(strip_fragment(url)));
}

}  // namespace

bool is_redirect_answer(std::int32_t status, const std::optional<std::string>& redirected_to) {
  return status >= 300 && status <= 399 && redirected_to && !redirected_to->empty();
}

bool CrawledTarget::broken() const { return end != End::kRow || status >= kFirstBrokenStatus; }

std::string slash_variant(std::string_view url) {
  if (!url.ends_with('/')) return std::string(url) + '/';
  const std::size_t last = url.find_last_not_of('/');
  return std::string(last == std::string_view::npos ? std::string_view() : url.substr(0, last + 1));
}

void CrawledTargets::add(std::string_view url, std::int32_t status,
                         const std::optional<std::string>& redirected_to) {
  Row row;
  row.status = status;
  if (is_redirect_answer(status, redirected_to)) row.redirected_to = *redirected_to;
  rows_.insert_or_assign(std::string(url), std::move(row));
}

// A chain is walked for each link, but never past the redirects the crawl follows, so a link
// costs at most that many lookups however long or tangled the chains are.
std::optional<CrawledTarget> CrawledTargets::find(std::string_view url) const {
  const Rows::value_type* at = fetched_link(rows_, url);
  if (at == nullptr) return std::nullopt;
  std::array<const Rows::value_type*, kLongestRedirectChain + 1> path{};
  for (std::uint32_t redirects = 0;; ++redirects) {
    path[redirects] = at;
    const Row& row = at->second;
    if (row.redirected_to.empty()) {
      return CrawledTarget{CrawledTarget::End::kRow, row.status, redirects, at->first};
    }
    if (redirects == kLongestRedirectChain) {
      return CrawledTarget{CrawledTarget::End::kTooLong, row.status, redirects + 1,
                           row.redirected_to};
    }
    const Rows::value_type* next = fetched_target(rows_, row.redirected_to);
    if (next == nullptr) {  // a redirect to a URL the crawl stored no answer for
      return CrawledTarget{CrawledTarget::End::kRow, row.status, redirects, at->first};
    }
    const auto passed = path.begin() + redirects + 1;
    if (std::find(path.begin(), passed, next) != passed) {
      return CrawledTarget{CrawledTarget::End::kLoop, row.status, redirects + 1, next->first};
    }
    at = next;
  }
}

}  // namespace tarvelin::output
