#include "quarnel/output/generators/crawled_targets.h"

#include <vector>

#include "quarnel/utils/url_helpers.h"

namespace tarvelin::output {
namespace {

bool is_redirect(std::int32_t status) { return status >= 300 && status <= 399; }

// The row of `url` when it has a status of 1 or more.
template <typename Rows>
auto* with_status(Rows& rows, std::string_view url) {
  const auto found = rows.find(url);
  return found != rows.end() && found->second.status >= 1 ? &*found : nullptr;
}

// The row the crawler fetched for `url`, tried as CrawledTargets::find says.
template <typename Rows>
auto* fetched(Rows& rows, std::string_view url) {
  if (auto* row = with_status(rows, url)) return row;
  const std::string_view sent = strip_fragment(url);
  if (sent.size() != url.size()) {
    if (auto* row = with_status(rows, sent)) return row;
  }
  return with_status(rows, slash_variant(sent));
}

}  // namespace

std::string slash_variant(std::string_view url) {
  if (!url.ends_with('/')) return std::string(url) + '/';
  const std::size_t last = url.find_last_not_of('/');
  return std::string(last == std::string_view::npos ? std::string_view() : url.substr(0, last + 1));
}

void CrawledTargets::add(std::string_view url, std::int32_t status,
                         const std::optional<std::string>& redirected_to) {
  Row row;
  row.status = status;
  if (is_redirect(status) && redirected_to) row.redirected_to = *redirected_to;
  rows_.insert_or_assign(std::string(url), std::move(row));
}

// Each row is walked once: a walk stops at a row settled by an earlier one and settles every
// row on its path, so long chains and many links into them cost no more than their rows.
void CrawledTargets::follow_redirects() {
  std::vector<Rows::value_type*> path;
  for (auto& start : rows_) {
    if (start.second.walk == Walk::kSettled) continue;
    path.clear();
    Rows::value_type* at = &start;
    std::int32_t end_status = 0;
    const std::string* end_url = nullptr;
    std::uint32_t tail = 0;  // redirects from the last row of the path to the end
    for (;;) {
      Row& row = at->second;
      row.walk = Walk::kOnPath;
      path.push_back(at);
      Rows::value_type* next =
          row.redirected_to.empty() ? nullptr : fetched(rows_, row.redirected_to);
      if (next == nullptr) {  // no redirect, or one to a URL the crawl did not fetch
        end_status = row.status;
        end_url = &at->first;
        break;
      }
      if (next->second.walk == Walk::kSettled) {
        end_status = next->second.final_status;
        end_url = next->second.final_url;
        tail = next->second.redirects + 1;
        break;
      }
      if (next->second.walk == Walk::kOnPath) {  // a loop ends nowhere: at a redirect
        end_status = row.status;
        end_url = &at->first;
        break;
      }
      at = next;
    }
    for (std::size_t i = 0; i < path.size(); ++i) {
      Row& row = path[i]->second;
      row.walk = Walk::kSettled;
      row.final_status = end_status;
      row.final_url = end_url;
      row.redirects = static_cast<std::uint32_t>(path.size() - 1 - i) + tail;
    }
  }
}

std::optional<CrawledTarget> CrawledTargets::find(std::string_view url) const {
  const Rows::value_type* row = fetched(rows_, url);
  if (row == nullptr) return std::nullopt;
  if (row->second.walk != Walk::kSettled) return CrawledTarget{row->second.status, 0, row->first};
  return CrawledTarget{row->second.final_status, row->second.redirects, *row->second.final_url};
}

}  // namespace tarvelin::output
